# Writes KVFormFiles.h and KVFormFiles.cpp (run in script mode by korvella_embed_forms), each only when its text
# changes. Inputs: LIST (file holding the list of form files), OUTPUT (the folder to write into).

cmake_minimum_required(VERSION 3.25)

foreach(_var LIST OUTPUT)
  if(NOT DEFINED ${_var})
    message(FATAL_ERROR "EmbedFormsGenerate: ${_var} is not set")
  endif()
endforeach()

include("${CMAKE_CURRENT_LIST_DIR}/HexLiteral.cmake")

# Words a component name may spell that cannot stand as a member name in C++: no form class has such a member.
set(_cxx_keywords
  alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t char32_t class compl
  concept const consteval constexpr constinit const_cast continue co_await co_return co_yield decltype default delete
  do double dynamic_cast else enum explicit export extern false float for friend goto if inline int long mutable
  namespace new noexcept not not_eq nullptr operator or or_eq private protected public register reinterpret_cast
  requires return short signed sizeof static static_assert static_cast struct switch template this thread_local throw
  true try typedef typeid typename union unsigned using virtual void volatile wchar_t while xor xor_eq)

# The names of the components a form file declares below its root, each once, in file order.
function(_korvella_form_component_names _file _out)
  file(STRINGS "${_file}" _lines REGEX "^[ \t]*(object|inline|inherited)[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*:")
  set(_names "")
  set(_first TRUE)
  foreach(_line IN LISTS _lines)
    string(REGEX REPLACE "^[ \t]*(object|inline|inherited)[ \t]+([A-Za-z_][A-Za-z0-9_]*).*$" "\\2" _name "${_line}")
    if(_first)
      set(_first FALSE)  # the root: the form itself
    elseif(NOT _name IN_LIST _names AND NOT _name IN_LIST _cxx_keywords)
      list(APPEND _names "${_name}")
    endif()
  endforeach()
  set(${_out} "${_names}" PARENT_SCOPE)
endfunction()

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
  # Each component name is asked of the form class at compile time: a data member of that name that the class
  # declares (a name that is a macro is left out).
  _korvella_form_component_names("${_file}" _components)
  set(_checks "")
  foreach(_component IN LISTS _components)
    string(APPEND _checks
           "#ifndef ${_component}\n    if constexpr (KV_FORM_MEMBER(T, ${_component})) names.emplace_back(\"${_component}\");\n#endif\n")
  endforeach()
  string(APPEND _declarations
         "// ${_shown}\n"
         "struct TFormFile_${_ident} : std::string_view {\n"
         "  static constexpr std::string_view FileName = \"${_shown}\";\n"
         "  // The components the file names for which the form class T declares a data member.\n"
         "  template <class T>\n"
         "  static std::vector<std::string_view> DeclaredMembers() {\n"
         "    std::vector<std::string_view> names;\n"
         "${_checks}"
         "    return names;\n"
         "  }\n"
         "};\n"
         "extern const TFormFile_${_ident} ${_ident};\n\n")
  string(APPEND _definitions
         "namespace {\nconstexpr char kForm${_index}[] =\n  ${_literal};\n}  // namespace\n"
         "const TFormFile_${_ident} ${_ident}{std::string_view{kForm${_index}, sizeof kForm${_index} - 1}};\n\n")
  math(EXPR _index "${_index} + 1")
endforeach()

file(WRITE "${OUTPUT}/KVFormFiles.h.tmp"
"// Generated at build time from the form files of the program; edit those files, not this one.
#pragma once

#include <string_view>
#include <vector>

#include \"platform/classes/FormReader.h\"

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
# A file whose text stays is left as it is, with its time stamp: a changed value of a form file changes only the
# definitions, and the units that include the header are not compiled again for it.
foreach(_generated KVFormFiles.h KVFormFiles.cpp)
  set(_new "${OUTPUT}/${_generated}.tmp")
  set(_old "${OUTPUT}/${_generated}")
  set(_same FALSE)
  if(EXISTS "${_old}")
    file(SHA256 "${_new}" _new_hash)
    file(SHA256 "${_old}" _old_hash)
    if(_new_hash STREQUAL _old_hash)
      set(_same TRUE)
    endif()
  endif()
  if(_same)
    file(REMOVE "${_new}")
  else()
    file(RENAME "${_new}" "${_old}")
  endif()
endforeach()
