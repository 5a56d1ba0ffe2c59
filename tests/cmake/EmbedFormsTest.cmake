# The form-file generator (cmake/EmbedFormsGenerate.cmake) run as the build runs it, over a folder of one form file:
# a changed value leaves the header as it was, time stamp included (so the units that include it are not compiled
# again), and changes the definitions; a new component changes the header. Run in script mode:
#   cmake -DGENERATOR=<EmbedFormsGenerate.cmake> -DWORK=<empty folder to use> -P EmbedFormsTest.cmake

cmake_minimum_required(VERSION 3.25)

foreach(_var GENERATOR WORK)
  if(NOT DEFINED ${_var})
    message(FATAL_ERROR "EmbedFormsTest: ${_var} is not set")
  endif()
endforeach()

# A time stamp no generator run can give a file: a file that keeps it was not written.
set(_old_stamp 1000000000)
set(_form "${WORK}/Probe.dfm")
set(_header "${WORK}/out/KVFormFiles.h")
set(_definitions "${WORK}/out/KVFormFiles.cpp")

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/out")
file(WRITE "${WORK}/files" "${_form}")

function(_write_form _components)
  set(_text "object Probe: TProbe\n")
  foreach(_component IN LISTS _components)
    string(APPEND _text "  object ${_component}: TKVButton\n    Caption = 'One'\n  end\n")
  endforeach()
  file(WRITE "${_form}" "${_text}end\n")
endfunction()

function(_generate)
  execute_process(COMMAND "${CMAKE_COMMAND}" "-DLIST=${WORK}/files" "-DOUTPUT=${WORK}/out" -P "${GENERATOR}"
                  RESULT_VARIABLE _result)
  if(NOT _result EQUAL 0)
    message(FATAL_ERROR "EmbedFormsTest: the generator failed (${_result})")
  endif()
endfunction()

function(_age_outputs)
  foreach(_file "${_header}" "${_definitions}")
    execute_process(COMMAND touch -d "@${_old_stamp}" "${_file}" RESULT_VARIABLE _result)
    if(NOT _result EQUAL 0)
      message(FATAL_ERROR "EmbedFormsTest: cannot set the time stamp of ${_file}")
    endif()
  endforeach()
endfunction()

# Whether _file still has the old time stamp, as _expected says.
function(_expect_kept _file _expected _what)
  file(TIMESTAMP "${_file}" _stamp "%s" UTC)
  if(_stamp STREQUAL _old_stamp)
    set(_kept TRUE)
  else()
    set(_kept FALSE)
  endif()
  if(NOT _kept STREQUAL _expected)
    message(FATAL_ERROR "EmbedFormsTest: ${_what}: ${_file} kept its time stamp: ${_kept}, expected ${_expected}")
  endif()
endfunction()

_write_form("Button1")
_generate()
_age_outputs()

# A caption changed: the same components, so the same header.
file(READ "${_form}" _text)
string(REPLACE "'One'" "'Two'" _text "${_text}")
file(WRITE "${_form}" "${_text}")
_generate()
_expect_kept("${_header}" TRUE "a changed value")
_expect_kept("${_definitions}" FALSE "a changed value")

# Nothing changed at all: neither file is written.
_age_outputs()
_generate()
_expect_kept("${_header}" TRUE "an unchanged form file")
_expect_kept("${_definitions}" TRUE "an unchanged form file")

# A component added: the header declares it.
_write_form("Button1;Button2")
_generate()
_expect_kept("${_header}" FALSE "a new component")
file(READ "${_header}" _written)
string(FIND "${_written}" "Button2" _at)
if(_at EQUAL -1)
  message(FATAL_ERROR "EmbedFormsTest: the header does not name the new component")
endif()
