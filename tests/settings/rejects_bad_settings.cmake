# Configures the project with one bad installation setting at a time and
# checks that configuration stops with an error that names the setting and
# never repeats the value. Run with -DSOURCE=<project> -DWORK=<scratch dir>
# -DGENERATOR=<CMake generator>.
set(cases
  "ZELMORA_HEADER_TAIL|0123456789ABCDEF|exactly 152 hexadecimal digits"
  "ZELMORA_HEADER_TAIL|XYZ18191A1B1C1D1E1F202122232425262728292A2B2C2D2E2F303132333435363738393A3B3C3D3E3F404142434445464748494A4B4C4D4E4F505152535455565758595A5B5C5D5E5F60616|hexadecimal digits"
  "ZELMORA_REQUEST_ADDEND|0042|without leading zeros"
  "ZELMORA_REQUEST_ADDEND|1234567|0 to 999999"
  "ZELMORA_REQUEST_PREFIX|9|1 to 8"
  "ZELMORA_REQUEST_FRACTION|0.0000|must not be zero"
  "ZELMORA_REQUEST_FRACTION|1.234567891|at most 9 digits"
  "ZELMORA_REQUEST_FRACTION|7,25|decimal text"
  "ZELMORA_REQUEST_WIDTH|17|0 to 16")
set(failed "")
foreach(entry IN LISTS cases)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 setting)
  list(GET parts 1 value)
  list(GET parts 2 rule)
  file(REMOVE_RECURSE "${WORK}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S "${SOURCE}" -B "${WORK}" -G "${GENERATOR}"
            "-D${setting}=${value}"
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out
    TIMEOUT 120)
  # CMake folds long messages; join the lines before searching.
  string(REGEX REPLACE "[ \n]+" " " out "${out}")
  if(result EQUAL 0)
    string(APPEND failed "\n  ${setting}: configuration went on (${rule})")
  elseif(NOT out MATCHES "Installation setting ${setting} is invalid")
    string(APPEND failed "\n  ${setting}: the error does not name the setting (${rule})")
  elseif(NOT out MATCHES "${rule}")
    string(APPEND failed "\n  ${setting}: the error does not give the rule '${rule}'")
  else()
    # Short values turn up anyway (line numbers, versions); long ones must not.
    string(LENGTH "${value}" length)
    string(FIND "${out}" "${value}" at)
    if(length GREATER 5 AND NOT at EQUAL -1)
      string(APPEND failed "\n  ${setting}: the error repeats the value")
    endif()
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
if(failed)
  message(FATAL_ERROR "bad installation settings not refused as they should be:${failed}")
endif()
