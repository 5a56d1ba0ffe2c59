# Writes the C++ source that embeds a folder's files (run in script mode by korvella_embed_resources).
# Inputs: MODULE (a C++ identifier), DIR (the folder), LIST (file holding the list of files to embed),
# OUTPUT (the .cpp to write), NAMES_FROM_PATH (ON: names are paths relative to DIR; OFF: bare file names).
#
# Every byte is written as a \xHH escape inside string literals of 32 bytes per line: large files compile quickly
# and no byte (NUL, quote, backslash, "??" sequences) needs special care.

cmake_minimum_required(VERSION 3.25)

foreach(_var MODULE DIR LIST OUTPUT)
  if(NOT DEFINED ${_var})
    message(FATAL_ERROR "EmbedResourcesGenerate: ${_var} is not set")
  endif()
endforeach()

include("${CMAKE_CURRENT_LIST_DIR}/HexLiteral.cmake")

file(READ "${LIST}" _files)
set(_seen "")
set(_data "")
set(_table "")
set(_index 0)
foreach(_file IN LISTS _files)
  if(NAMES_FROM_PATH)
    file(RELATIVE_PATH _name "${DIR}" "${_file}")
  else()
    get_filename_component(_name "${_file}" NAME)
  endif()
  string(TOLOWER "${_name}" _key)
  if(_key IN_LIST _seen)
    message(FATAL_ERROR "EmbedResourcesGenerate: two files of module ${MODULE} are named '${_name}' "
                        "(names ignore case)")
  endif()
  list(APPEND _seen "${_key}")

  file(READ "${_file}" _hex HEX)
  _korvella_hex_literal("${_hex}" _literal)
  string(HEX "${_name}" _name_hex)
  _korvella_hex_literal("${_name_hex}" _name_literal)
  # The comment shows the name with anything that could end or continue the comment line replaced.
  string(REGEX REPLACE "[^A-Za-z0-9._/ +-]" "?" _shown "${_name}")
  string(APPEND _data "// ${_shown}\nconstexpr char kData${_index}[] =\n  ${_literal};\n")
  string(APPEND _table "    {${_name_literal}, {kData${_index}, sizeof kData${_index} - 1}},\n")
  math(EXPR _index "${_index} + 1")
endforeach()

if(_index EQUAL 0)
  set(_blobs "std::span<const korvella::TResourceBlob>{}")
  set(_array "")
else()
  set(_blobs "kBlobs")
  set(_array "const korvella::TResourceBlob kBlobs[] = {\n${_table}};\n")
endif()

file(WRITE "${OUTPUT}.tmp"
"// Generated at build time from the files of ${DIR}; edit those files, not this one.
#include \"platform/rtl/Resources.h\"

namespace {

${_data}
${_array}
}  // namespace

KV_DECLARE_RESOURCE_MODULE(${MODULE});

void korvella_register_resources_${MODULE}() { korvella::RegisterResourceModule(\"${MODULE}\", ${_blobs}); }
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
