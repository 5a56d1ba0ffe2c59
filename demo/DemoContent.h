// The demonstration application's content pages: the pages of the content folder (wwwroot/ beside the program)
// answered by the content handlers, until the dispatcher serves content files itself.
#pragma once

namespace korvella::demo {

// Routes the dispatcher's content-file entry to the content handlers.
void InstallDemoContent();

}  // namespace korvella::demo
