# The installable package: `cmake --install <build> [--prefix P]` puts the libraries, their headers (under
# include/korvella, included as "Lib/...", "platform/...", "host/..."), the form- and resource-embedding functions,
# KorvellaConfig.cmake and the wizards' command korvella-new, so that an application outside this tree uses
#   find_package(Korvella) ... target_link_libraries(app PRIVATE Korvella::korvella_start)
#   (an Apache httpd module: add_library(mod_app MODULE ...) with Korvella::korvella_extension)
#   korvella_embed_forms(TARGET app DIR forms)
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(_korvella_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Korvella)
set(_korvella_targets korvella_rtl korvella_graphics korvella_classes korvella_web korvella_controls korvella_xml
                      korvella_data korvellart korvelladb korvella_host korvella_start)
# The web-server extension's adapter, when Apache's headers were found (its include folders are Apache's own).
if(TARGET korvella_extension)
  list(APPEND _korvella_targets korvella_extension)
endif()
install(TARGETS ${_korvella_targets} EXPORT KorvellaTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/korvella)
foreach(_folder platform Lib db host)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${_folder} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/korvella
          FILES_MATCHING PATTERN "*.h")
endforeach()
install(EXPORT KorvellaTargets NAMESPACE Korvella:: DESTINATION ${_korvella_package_dir})
# The design-time package, the development environment's stand-in it is loaded into and korvella-new, which runs its
# wizards from the command line (docs/deployment.md). Nothing links them, so they are no targets of the package; each
# finds the libraries it loads beside itself.
if(TARGET korvella-new)
  set_target_properties(korvelladsn korvella_ide PROPERTIES INSTALL_RPATH "$ORIGIN")
  set_target_properties(korvella-new PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  install(TARGETS korvelladsn korvella_ide LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(TARGETS korvella-new RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES
  ${PROJECT_SOURCE_DIR}/cmake/EmbedResources.cmake ${PROJECT_SOURCE_DIR}/cmake/EmbedResourcesGenerate.cmake
  ${PROJECT_SOURCE_DIR}/cmake/EmbedForms.cmake ${PROJECT_SOURCE_DIR}/cmake/EmbedFormsGenerate.cmake
  ${PROJECT_SOURCE_DIR}/cmake/HexLiteral.cmake
  DESTINATION ${_korvella_package_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/KorvellaConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/KorvellaConfig.cmake INSTALL_DESTINATION ${_korvella_package_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/KorvellaConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/KorvellaConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/KorvellaConfigVersion.cmake
        DESTINATION ${_korvella_package_dir})
