// The control library's start-up: registers its classes so that form files can name them, and tells the form reader
// what registers the data-access classes and the data-bound controls, which an application starts itself (so that a
// form file naming one before says what to call). Called once by the host, after the forms layer has started.
#pragma once

namespace korvella {

void InitializeKVControls();
void FinalizeKVControls();

}  // namespace korvella
