// The data-bound controls library's start-up in one call: the data-access classes form files name (connection,
// query, data source) and every bound control, the grid, the navigator (with its pictures) and the choice controls,
// in the order they need. An application calls it once from its init function, before or after the host starts the
// runtime, and gets every class its form files may name.
#pragma once

namespace korvella {

void InitializeKVDBControls();
void FinalizeKVDBControls();

}  // namespace korvella
