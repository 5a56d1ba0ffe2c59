// The life-cycle roots are defined in their header; this file anchors the unit in the library.
#include "Lib/forms/KVVCLComponent.h"
