# Writes KVFormFiles.h and KVFormFiles.cpp (run in script mode by korvella_embed_forms). Inputs: LIST (file holding
# the list of form files), OUTPUT (the folder to write into).

cmake_minimum_required(VERSION 3.25)

foreach(_var LIST OUTPUT)
  if(NOT DEFINED ${_var})
    message(FATAL_ERROR "EmbedFormsGenerate: ${_var} is not set")
  endif()
endforeach()

include("${CMAKE_CURRENT_LIST_DIR}/HexLiteral.cmake")

file(READ "${LIST}" _files)
set(_seen "")
set(_declarations "")
set(_definitions "")
set(_index 0)
foreach(_file IN LISTS _files)
  get_filename_component(_name "${_file}" NAME_WE)
  string(MAKE_C_IDENTIFIER "${_name}" _ident)
  if(_ident IN_LIST _seen)
    message(FATAL_ERROR "EmbedFormsGenerate: two form files give the name '${_ident}'")
  endif()
  list(APPEND _seen "${_ident}")
  get_filename_component(_shown "${_file}" NAME)
  string(REGEX REPLACE "[^A-Za-z0-9._ +-]" "?" _shown "${_shown}")
  file(READ "${_file}" _hex HEX)
  _korvella_hex_literal("${_hex}" _literal)
  string(APPEND _declarations "// ${_shown}\nextern const std::string_view ${_ident};\n")
  string(APPEND _definitions
         "namespace {\nconstexpr char kForm${_index}[] =\n  ${_literal};\n}  // namespace\n"
         "const std::string_view ${_ident}{kForm${_index}, sizeof kForm${_index} - 1};\n\n")
  math(EXPR _index "${_index} + 1")
endforeach()

file(WRITE "${OUTPUT}/KVFormFiles.h.tmp"
"// Generated at build time from the form files of the program; edit those files, not this one.
#pragma once

#include <string_view>

namespace korvella::formfiles {

${_declarations}
}  // namespace korvella::formfiles
")
file(WRITE "${OUTPUT}/KVFormFiles.cpp.tmp"
"// Generated at build time from the form files of the program; edit those files, not this one.
#include \"KVFormFiles.h\"

namespace korvella::formfiles {

${_definitions}}  // namespace korvella::formfiles
")
file(RENAME "${OUTPUT}/KVFormFiles.h.tmp" "${OUTPUT}/KVFormFiles.h")
file(RENAME "${OUTPUT}/KVFormFiles.cpp.tmp" "${OUTPUT}/KVFormFiles.cpp")
