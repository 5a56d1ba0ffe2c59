# Embeds the files of a folder into a target as named byte blobs of the resource registry
# (platform/rtl/Resources.h).
#
# korvella_embed_resources(TARGET <target> MODULE <name> DIR <folder> [NAMES_FROM_PATH])
#   Every file under <folder>, subfolders included, becomes one blob of module <name>. With NAMES_FROM_PATH a
#   blob's name is the file's path relative to <folder>, "/" separated ("js/KVMenu.js"); without it the name is the
#   bare file name ("KVMenu.js"), and two files of the same name in different subfolders are an error. Files and
#   folders whose names begin with "." (".gitkeep", editor swap files) are left out. File names must not hold
#   ";", '"' or "\": CMake's lists and its glob checks cannot carry them.
#   The build generates korvella_resources_<name>.cpp, which defines `void korvella_register_resources_<name>()`;
#   the target calls it once at start-up (declared with KV_DECLARE_RESOURCE_MODULE). The target must link
#   korvella_rtl. The file is generated again when a file changes, and the folder is globbed again at each build,
#   so added and removed files are picked up too.

# The files to embed for CALLER (the name used in messages): every file under DIR (RECURSE: also in subfolders)
# whose name, and whose folders' names, do not begin with "." (".gitkeep", editor swap files), sorted. Checks that
# TARGET compiles sources and DIR is a folder. The list goes into LIST_FILE too, rewritten only when the set of files
# changes, so that removing a file (which touches none of the others) still regenerates the sources that depend on
# it. The absolute folder is returned in OUT_DIR, the files in OUT_FILES.
function(_korvella_embed_inputs CALLER TARGET DIR RECURSE LIST_FILE OUT_DIR OUT_FILES)
  if(NOT TARGET "${TARGET}")
    message(FATAL_ERROR "${CALLER}: '${TARGET}' is not a target")
  endif()
  get_target_property(_type ${TARGET} TYPE)
  if(_type STREQUAL "INTERFACE_LIBRARY")
    message(FATAL_ERROR "${CALLER}: '${TARGET}' is an interface library and compiles nothing")
  endif()
  get_filename_component(_dir "${DIR}" ABSOLUTE)
  if(NOT IS_DIRECTORY "${_dir}")
    message(FATAL_ERROR "${CALLER}: DIR '${_dir}' is not a folder")
  endif()
  if(RECURSE)
    file(GLOB_RECURSE _all CONFIGURE_DEPENDS LIST_DIRECTORIES false "${_dir}/*")
  else()
    file(GLOB _all CONFIGURE_DEPENDS LIST_DIRECTORIES false "${_dir}/*")
  endif()
  set(_files "")
  foreach(_file IN LISTS _all)
    file(RELATIVE_PATH _rel "${_dir}" "${_file}")
    if(NOT _rel MATCHES "(^|/)\\.")
      list(APPEND _files "${_file}")
    endif()
  endforeach()
  list(SORT _files)
  set(_old "")
  if(EXISTS "${LIST_FILE}")
    file(READ "${LIST_FILE}" _old)
  endif()
  if(NOT _old STREQUAL "${_files}")
    file(WRITE "${LIST_FILE}" "${_files}")
  endif()
  set(${OUT_DIR} "${_dir}" PARENT_SCOPE)
  set(${OUT_FILES} "${_files}" PARENT_SCOPE)
endfunction()

function(korvella_embed_resources)
  cmake_parse_arguments(ARG "NAMES_FROM_PATH" "TARGET;MODULE;DIR" "" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "korvella_embed_resources: unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  # The module name becomes part of a C++ function name.
  if(NOT ARG_MODULE MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "korvella_embed_resources: MODULE '${ARG_MODULE}' must be a C++ identifier")
  endif()
  set(_prefix "${CMAKE_CURRENT_BINARY_DIR}/korvella_resources_${ARG_MODULE}")
  set(_list "${_prefix}.files")
  _korvella_embed_inputs(korvella_embed_resources "${ARG_TARGET}" "${ARG_DIR}" ON "${_list}" _dir _files)

  set(_names_from_path OFF)
  if(ARG_NAMES_FROM_PATH)
    set(_names_from_path ON)
  endif()
  set(_generator "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/EmbedResourcesGenerate.cmake")
  add_custom_command(
    OUTPUT "${_prefix}.cpp"
    COMMAND "${CMAKE_COMMAND}" "-DMODULE=${ARG_MODULE}" "-DDIR=${_dir}" "-DLIST=${_list}"
            "-DOUTPUT=${_prefix}.cpp" "-DNAMES_FROM_PATH=${_names_from_path}" -P "${_generator}"
    DEPENDS ${_files} "${_list}" "${_generator}" "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/HexLiteral.cmake"
    COMMENT "Embedding resources of module ${ARG_MODULE}"
    VERBATIM)
  target_sources(${ARG_TARGET} PRIVATE "${_prefix}.cpp")
  # Each generated file names its blobs alike: it is compiled on its own, never merged into a unity batch.
  set_source_files_properties("${_prefix}.cpp" TARGET_DIRECTORY ${ARG_TARGET} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
