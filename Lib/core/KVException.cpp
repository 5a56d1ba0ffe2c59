// The framework's exception root lives entirely in its header; this file anchors the unit in the library.
#include "Lib/core/KVException.h"
