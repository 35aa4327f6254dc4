# Builds the launcher of a second installation for the Wine scenarios: the
# win32 preset in a binary folder of its own, with some installation settings
# changed, and of it only zelmora.exe. Run with -DSOURCE=<project>
# -DWORK=<binary folder> -DSETTINGS=<NAME=VALUE|...> (masked values only: the
# output may show them).
string(REPLACE "|" ";" settings "${SETTINGS}")
set(definitions "")
foreach(setting IN LISTS settings)
  list(APPEND definitions "-D${setting}")
endforeach()
execute_process(
  COMMAND ${CMAKE_COMMAND} --preset win32 -B "${WORK}" ${definitions}
  WORKING_DIRECTORY "${SOURCE}"
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out
  TIMEOUT 300)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "configuring the installation in ${WORK} failed:\n${out}")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} --build "${WORK}" --target zelmora -j 2
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out
  TIMEOUT 600)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "building zelmora.exe in ${WORK} failed:\n${out}")
endif()
