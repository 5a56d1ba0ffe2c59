# The allocator of the programs that serve sessions. A server making and freeing thousands of sessions a second
# spends a large share of its time in malloc/free and in first touches of a growing heap; jemalloc (Debian's
# libjemalloc-dev) measured about a fifth less processor time per session start, submit and callback than the
# system allocator on the benchmark form, side by side in one run (bench/README.md). Sanitizer builds keep the
# system allocator: the sanitizers bring their own.
#
#   korvella_use_release_allocator(TARGET)   links it into TARGET (an executable) unless a sanitizer is on, or
#                                            KORVELLA_RELEASE_ALLOCATOR is OFF
option(KORVELLA_RELEASE_ALLOCATOR "Link jemalloc into the serving programs (not into sanitizer builds)" ON)

function(korvella_use_release_allocator target)
  if(NOT KORVELLA_RELEASE_ALLOCATOR OR CMAKE_CXX_FLAGS MATCHES "-fsanitize")
    return()
  endif()
  find_library(KORVELLA_JEMALLOC_LIBRARY NAMES jemalloc)
  if(NOT KORVELLA_JEMALLOC_LIBRARY)
    message(WARNING "jemalloc not found (scripts/install-deps installs it): ${target} keeps the system allocator")
    return()
  endif()
  # Nothing in the program names it: the linker must keep it all the same, as the allocator of the whole process.
  target_link_libraries(${target} PRIVATE -Wl,--push-state,--no-as-needed ${KORVELLA_JEMALLOC_LIBRARY} -Wl,--pop-state)
endfunction()
