# Configures the project with one bad installation setting at a time and
# checks that configuration stops with an error that names the setting and
# never repeats the value. Run with -DSOURCE=<project> -DWORK=<scratch dir>
# -DGENERATOR=<CMake generator>.
# The cases live in bad_settings.txt, which the tool's own checks read too.
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/bad_settings.txt" cases REGEX "^[A-Z]")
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
