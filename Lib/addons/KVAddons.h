// The add-ons' start-up: registers the user/password checkers and the directory-listing responder, so that form
// resources (usually the server controller's) can name them.
#pragma once

namespace korvella {

void InitializeKVAddons();

}  // namespace korvella
