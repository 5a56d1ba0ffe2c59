# Helpers shared by every target: one static library per source folder, one test program per test folder.

# korvella_add_library(NAME DIR [STATIC|SHARED] DEPS ...): every .cpp directly under DIR.
function(korvella_add_library name dir kind)
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  if(NOT _srcs)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
    target_link_libraries(${name} INTERFACE ${ARGN})
    return()
  endif()
  add_library(${name} ${kind} ${_srcs})
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()

# A test program's sources compile in batches: each source parses the same framework headers and instantiates the
# same test templates, so batching cuts the build's time several-fold. The file-local names of one program's sources
# therefore differ from each other (a batch of 0 puts them all in one, which shows every clash at once).
option(KORVELLA_TEST_UNITY "Compile each test program's sources in batches" ON)
set(KORVELLA_TEST_UNITY_BATCH 8 CACHE STRING "Sources per batch of a test program (0: all in one)")

# korvella_add_test(NAME DIR DEPS ...): one GoogleTest program from every .cpp directly under DIR.
function(korvella_add_test name dir)
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  if(NOT _srcs)
    return()
  endif()
  add_executable(${name} ${_srcs})
  if(KORVELLA_TEST_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KORVELLA_TEST_UNITY_BATCH})
  endif()
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "KORVELLA_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}/${dir}/data"
    TEST_PREFIX "${name}.")
endfunction()
include(cmake/EmbedResources.cmake)
include(cmake/EmbedForms.cmake)
include(cmake/ReleaseAllocator.cmake)
