// The control library's start-up: registers its classes so that form files can name them. Called once by the host,
// after the forms layer has started.
#pragma once

namespace korvella {

void InitializeKVControls();
void FinalizeKVControls();

}  // namespace korvella
