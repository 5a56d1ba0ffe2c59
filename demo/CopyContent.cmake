# Copies the demonstration's content folder beside the program (cmake -DSOURCE=... -DDESTINATION=... -P this file),
# keeping every file's own last-write time, which the news feed dates its items by: a plain copy would date every
# article at the build. An article whose name begins with a day (2024-05-01-first-steps.html) carries its date in
# its name, since a checkout dates every file at the checkout: it is dated that day, at noon universal time.
file(COPY "${SOURCE}/" DESTINATION "${DESTINATION}")
file(GLOB_RECURSE names RELATIVE "${SOURCE}" "${SOURCE}/*")
foreach(name IN LISTS names)
  get_filename_component(base "${name}" NAME)
  if(base MATCHES "^([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])-")
    execute_process(COMMAND touch -d "${CMAKE_MATCH_1}T12:00:00Z" "${DESTINATION}/${name}" COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
