# Embeds the form files of an application into a target, one named constant each, for RegisterFormClass
# (platform/classes/FormReader.h). Include after EmbedResources.cmake, whose input helper it uses.
#
# korvella_embed_forms(TARGET <target> DIR <folder>)
#   Every file directly in <folder> (names beginning with "." left out) becomes a constant
#   `korvella::formfiles::<Name>` (a std::string_view that also knows the names of the file's components), <Name>
#   being the file name without its extension, any character that cannot stand in a C++ name replaced by "_". The
#   target includes "KVFormFiles.h", which declares them, and registers each form class with its file in one line:
#     RegisterFormClass<TMainForm>(formfiles::MainForm);
#   which also notes the members the class declares for the file's components without publishing them, so that
#   reading the form fails there instead of leaving such a member null.
#   A form file that is renamed or removed is a compile error where it was used, not a form missing at run time.

function(korvella_embed_forms)
  cmake_parse_arguments(ARG "" "TARGET;DIR" "" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "korvella_embed_forms: unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  set(_out "${CMAKE_CURRENT_BINARY_DIR}/korvella_forms_${ARG_TARGET}")
  set(_list "${_out}/files")
  file(MAKE_DIRECTORY "${_out}")
  _korvella_embed_inputs(korvella_embed_forms "${ARG_TARGET}" "${ARG_DIR}" OFF "${_list}" _dir _files)

  set(_generator "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/EmbedFormsGenerate.cmake")
  add_custom_command(
    OUTPUT "${_out}/KVFormFiles.h" "${_out}/KVFormFiles.cpp"
    COMMAND "${CMAKE_COMMAND}" "-DLIST=${_list}" "-DOUTPUT=${_out}" -P "${_generator}"
    DEPENDS ${_files} "${_list}" "${_generator}" "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/HexLiteral.cmake"
    COMMENT "Embedding the form files of ${ARG_TARGET}"
    VERBATIM)
  target_sources(${ARG_TARGET} PRIVATE "${_out}/KVFormFiles.cpp" "${_out}/KVFormFiles.h")
  set_source_files_properties("${_out}/KVFormFiles.cpp" TARGET_DIRECTORY ${ARG_TARGET} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  target_include_directories(${ARG_TARGET} PRIVATE "${_out}")
endfunction()
