// The two forms of an HTML layout: the template, in which each control stands as "{%Name%}", and the editor's HTML,
// in which each control is a picture (an IMG whose ID is the control's name and whose SRC is its picture in the work
// folder). Both conversions read the text with the runtime's one tokenizer and copy what they do not change.
#pragma once

#include <string>

namespace korvella {

class TStrings;

// The template as editor HTML: a "{%Name%}" whose name is in AControls becomes an IMG of the control's picture
// (with CLASS = the control's HTML name when the list item's object is a component) and leaves the list, so a second
// tag of that name stays a tag; other names stay tags; an empty name writes nothing. EParserError for a "{%" tag
// that is not closed by "%}".
std::string ConvertFromTemplate(const std::string& ATemplate, TStrings* AControls);

// The editor HTML as a template: an IMG whose ID equals the name of its picture (a file URL, a picture in
// AWorkPath, or a bare relative name, which the work folder's index.html finds there) becomes "{%ID%}"; every other
// tag is written back with its attributes trimmed.
std::string ConvertToTemplate(const std::string& AHTML, const std::string& AWorkPath);

}  // namespace korvella
