# The installation's settings: data of one installation, not code. Each is a
# cache variable with a working demo default and is checked here, at configure
# time. Errors name the setting and the rule; they never echo a value.

set(ZELMORA_MASK_KEY "5813" CACHE STRING "Key of the concealed values: exactly 4 decimal digits")
set(ZELMORA_MASK_FILLER "3" CACHE STRING "Filler characters at the end of every masked value (whole number >= 0)")
set(ZELMORA_SHIFT_MULTIPLE "7" CACHE STRING "Multiple used by UnShift (whole number)")
set(ZELMORA_MASKED_WORKGROUP "4B594340484B1B5E554F7CB7C1" CACHE STRING "Masked file name of the workgroup file")
set(ZELMORA_MASKED_USER "4B4D4656437C0461" CACHE STRING "Masked database user name")
set(ZELMORA_MASKED_PASSWORD "60550210414F02569F" CACHE STRING "Masked database password")
set(ZELMORA_MASKED_EXTRA "6B796376696C6772BD6862" CACHE STRING "Further masked value (Unmask); may be empty")
set(ZELMORA_SHIFTED_EXTRA1 "5B646E69664C" CACHE STRING "Further shifted value (UnShift); may be empty")
set(ZELMORA_SHIFTED_EXTRA2 "5C646E69664C" CACHE STRING "Further shifted value (UnShift); may be empty")

function(zelmora_setting_error name rule)
  message(FATAL_ERROR "Installation setting ${name} is invalid: ${rule}")
endfunction()

function(zelmora_check_regex name regex rule)
  if(NOT "${${name}}" MATCHES "${regex}")
    zelmora_setting_error(${name} "${rule}")
  endif()
endfunction()

# Upper-case hexadecimal of even length, at least `min_digits` digits.
function(zelmora_check_hex name min_digits allow_empty)
  set(value "${${name}}")
  if(value STREQUAL "" AND allow_empty)
    return()
  endif()
  if(NOT value MATCHES "^[0-9A-F]*$")
    zelmora_setting_error(${name} "must be upper-case hexadecimal digits (0-9, A-F)")
  endif()
  string(LENGTH "${value}" length)
  math(EXPR odd "${length} % 2")
  if(odd)
    zelmora_setting_error(${name} "must have an even number of hexadecimal digits")
  endif()
  if(length LESS min_digits)
    zelmora_setting_error(${name} "must have at least ${min_digits} hexadecimal digits (2 x ZELMORA_MASK_FILLER)")
  endif()
endfunction()

zelmora_check_regex(ZELMORA_MASK_KEY "^[0-9][0-9][0-9][0-9]$" "must be exactly 4 decimal digits")
zelmora_check_regex(ZELMORA_MASK_FILLER "^[0-9]+$" "must be a whole number >= 0")
zelmora_check_regex(ZELMORA_SHIFT_MULTIPLE "^-?[0-9]+$" "must be a whole number")
math(EXPR _zelmora_min_digits "2 * ${ZELMORA_MASK_FILLER}")
foreach(name ZELMORA_MASKED_WORKGROUP ZELMORA_MASKED_USER ZELMORA_MASKED_PASSWORD)
  zelmora_check_hex(${name} ${_zelmora_min_digits} FALSE)
endforeach()
zelmora_check_hex(ZELMORA_MASKED_EXTRA ${_zelmora_min_digits} TRUE)
zelmora_check_hex(ZELMORA_SHIFTED_EXTRA1 0 TRUE)
zelmora_check_hex(ZELMORA_SHIFTED_EXTRA2 0 TRUE)

configure_file(${CMAKE_CURRENT_LIST_DIR}/installation_values.h.in
               ${CMAKE_BINARY_DIR}/generated/installation_values.h @ONLY)
