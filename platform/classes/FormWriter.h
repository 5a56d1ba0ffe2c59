// Writing components as form resources: the text form format with only the properties that differ from their
// defaults (their values on the class's prototype, see ClassPrototype), so that reading the text gives the same
// components.
#pragma once

#include <string>

#include "platform/classes/Classes.h"
#include "platform/classes/FormParser.h"

namespace korvella {

class TStream;

// The resource tree of Root: its published properties (nested objects as dotted paths, string lists as
// "Name.Strings", collections, component references by name, "Form.Comp" for components of another root,
// events bound to Root's published methods by method name), then what DefineProperties declares with data, then
// the components Root's GetChildren lists, recursively.
TFormObject ComponentToFormObject(TComponent* Root);
std::string WriteComponentToText(TComponent* Root);
void WriteComponentToStream(TStream& Stream, TComponent* Root);
void WriteComponentResFile(const std::string& FileName, TComponent* Root);

}  // namespace korvella
