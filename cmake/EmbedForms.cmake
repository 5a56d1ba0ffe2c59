# Embeds the form files of an application into a target, one named constant each, for RegisterFormClass
# (platform/classes/FormReader.h).
#
# korvella_embed_forms(TARGET <target> DIR <folder>)
#   Every file directly in <folder> (names beginning with "." left out) becomes a constant
#   `korvella::formfiles::<Name>` (a std::string_view), <Name> being the file name without its extension, any
#   character that cannot stand in a C++ name replaced by "_". The target includes "KVFormFiles.h", which declares
#   them, and registers each form class with its file in one line:
#     RegisterFormClass<TMainForm>(formfiles::MainForm);
#   A form file that is renamed or removed is a compile error where it was used, not a form missing at run time.

function(korvella_embed_forms)
  cmake_parse_arguments(ARG "" "TARGET;DIR" "" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "korvella_embed_forms: unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET "${ARG_TARGET}")
    message(FATAL_ERROR "korvella_embed_forms: '${ARG_TARGET}' is not a target")
  endif()
  get_filename_component(_dir "${ARG_DIR}" ABSOLUTE)
  if(NOT IS_DIRECTORY "${_dir}")
    message(FATAL_ERROR "korvella_embed_forms: DIR '${_dir}' is not a folder")
  endif()

  file(GLOB _all CONFIGURE_DEPENDS LIST_DIRECTORIES false "${_dir}/*")
  set(_files "")
  foreach(_file IN LISTS _all)
    get_filename_component(_name "${_file}" NAME)
    if(NOT _name MATCHES "^\\.")
      list(APPEND _files "${_file}")
    endif()
  endforeach()
  list(SORT _files)

  set(_out "${CMAKE_CURRENT_BINARY_DIR}/korvella_forms_${ARG_TARGET}")
  set(_list "${_out}/files")
  set(_old "")
  if(EXISTS "${_list}")
    file(READ "${_list}" _old)
  endif()
  if(NOT _old STREQUAL "${_files}")
    file(WRITE "${_list}" "${_files}")
  endif()

  set(_generator "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/EmbedFormsGenerate.cmake")
  add_custom_command(
    OUTPUT "${_out}/KVFormFiles.h" "${_out}/KVFormFiles.cpp"
    COMMAND "${CMAKE_COMMAND}" "-DLIST=${_list}" "-DOUTPUT=${_out}" -P "${_generator}"
    DEPENDS ${_files} "${_list}" "${_generator}" "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/HexLiteral.cmake"
    COMMENT "Embedding the form files of ${ARG_TARGET}"
    VERBATIM)
  target_sources(${ARG_TARGET} PRIVATE "${_out}/KVFormFiles.cpp" "${_out}/KVFormFiles.h")
  target_include_directories(${ARG_TARGET} PRIVATE "${_out}")
endfunction()
