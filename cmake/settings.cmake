# The installation's settings: data of one installation, not code. Each is a
# cache variable with a working demo default and is checked here, at configure
# time. Errors name the setting and the rule; they never echo a value.
# `zelmora-admin configure` keeps the same rules (installation/
# installation_rules.cpp); tests/settings/bad_settings.txt lists cases both
# refuse.

option(ZELMORA_INSTALLATION "The programs carry the installation settings below; OFF: they carry none and are configured afterwards (zelmora-admin configure)" ON)

set(ZELMORA_MASK_KEY "5813" CACHE STRING "Key of the concealed values: exactly 4 decimal digits")
set(ZELMORA_MASK_FILLER "3" CACHE STRING "Filler characters at the end of every masked value (whole number 0-64)")
set(ZELMORA_SHIFT_MULTIPLE "7" CACHE STRING "Multiple used by UnShift (whole number of at most 9 digits)")
set(ZELMORA_MASKED_WORKGROUP "4B594340484B1B5E554F7CB7C1" CACHE STRING "Masked file name of the workgroup file")
set(ZELMORA_MASKED_USER "4B4D4656437C0461" CACHE STRING "Masked database user name")
set(ZELMORA_MASKED_PASSWORD "60550210414F02569F" CACHE STRING "Masked database password")
set(ZELMORA_MASKED_EXTRA "6B796376696C6772BD6862" CACHE STRING "Further masked value (Unmask); may be empty")
set(ZELMORA_SHIFTED_EXTRA1 "5B646E69664C" CACHE STRING "Further shifted value (UnShift); may be empty")
set(ZELMORA_SHIFTED_EXTRA2 "5C646E69664C" CACHE STRING "Further shifted value (UnShift); may be empty")
# Bytes 24-99 of the installation's workgroup file, written back by the
# header restore. Take them from the real file with `zelmora-admin header FILE`.
# The demo default is what the demo workgroup file holds there (bytes 24 to
# 99 counting up: the bench writes bytes 0-255 over and over).
set(ZELMORA_HEADER_TAIL "18191A1B1C1D1E1F202122232425262728292A2B2C2D2E2F303132333435363738393A3B3C3D3E3F404142434445464748494A4B4C4D4E4F505152535455565758595A5B5C5D5E5F60616263" CACHE STRING "Bytes 24-99 of the workgroup file: exactly 152 hexadecimal digits")
# The exclusive-open request code; the requesting component must use the
# same four values. With the demo values every day of a year has its own
# code, so a request is never valid on another day of the same year, and
# every code holds a letter, so one written in lower case never matches.
set(ZELMORA_REQUEST_ADDEND "42" CACHE STRING "Added to the day and to the month of the request code (whole number 0-999999)")
set(ZELMORA_REQUEST_PREFIX "4" CACHE STRING "Leading characters of the joined day and month read as hexadecimal (1-8)")
set(ZELMORA_REQUEST_FRACTION "2.375" CACHE STRING "Fraction the request number is multiplied by: decimal text, not zero, at most 9 digits")
set(ZELMORA_REQUEST_WIDTH "6" CACHE STRING "Minimum number of hexadecimal digits of the request code (0-16)")

function(zelmora_setting_error name rule)
  message(FATAL_ERROR "Installation setting ${name} is invalid: ${rule}")
endfunction()

function(zelmora_check_regex name regex rule)
  if(NOT "${${name}}" MATCHES "${regex}")
    zelmora_setting_error(${name} "${rule}")
  endif()
endfunction()

# Upper-case hexadecimal of even length, at least `min_digits` digits and at
# most 512 (the values must fit the programs' installation block).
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
  if(length GREATER 512)
    zelmora_setting_error(${name} "must have at most 512 hexadecimal digits (256 characters with the filler)")
  endif()
endfunction()

zelmora_check_regex(ZELMORA_MASK_KEY "^[0-9][0-9][0-9][0-9]$" "must be exactly 4 decimal digits")
zelmora_check_regex(ZELMORA_MASK_FILLER "^([0-9]|[1-5][0-9]|6[0-4])$" "must be a whole number from 0 to 64")
zelmora_check_regex(ZELMORA_SHIFT_MULTIPLE "^(0|-?[1-9][0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?)$"
                    "must be a whole number of at most 9 digits, without leading zeros")
math(EXPR _zelmora_min_digits "2 * ${ZELMORA_MASK_FILLER}")
foreach(name ZELMORA_MASKED_WORKGROUP ZELMORA_MASKED_USER ZELMORA_MASKED_PASSWORD)
  zelmora_check_hex(${name} ${_zelmora_min_digits} FALSE)
endforeach()
zelmora_check_hex(ZELMORA_MASKED_EXTRA ${_zelmora_min_digits} TRUE)
zelmora_check_hex(ZELMORA_SHIFTED_EXTRA1 0 TRUE)
zelmora_check_hex(ZELMORA_SHIFTED_EXTRA2 0 TRUE)

zelmora_check_regex(ZELMORA_HEADER_TAIL "^[0-9A-Fa-f]+$" "must be hexadecimal digits (0-9, A-F)")
string(LENGTH "${ZELMORA_HEADER_TAIL}" _zelmora_tail_length)
if(NOT _zelmora_tail_length EQUAL 152)
  zelmora_setting_error(ZELMORA_HEADER_TAIL "must be exactly 152 hexadecimal digits (76 bytes)")
endif()
zelmora_check_regex(ZELMORA_REQUEST_ADDEND "^(0|[1-9][0-9]*)$" "must be a whole number from 0 to 999999, without leading zeros")
string(LENGTH "${ZELMORA_REQUEST_ADDEND}" _zelmora_addend_length)
if(_zelmora_addend_length GREATER 6)
  zelmora_setting_error(ZELMORA_REQUEST_ADDEND "must be a whole number from 0 to 999999")
endif()
zelmora_check_regex(ZELMORA_REQUEST_PREFIX "^[1-8]$" "must be a whole number from 1 to 8")
zelmora_check_regex(ZELMORA_REQUEST_FRACTION "^[0-9]+(\\.[0-9]+)?$" "must be a decimal text such as 0.625")
string(REGEX REPLACE "[^0-9]" "" _zelmora_fraction_digits "${ZELMORA_REQUEST_FRACTION}")
string(LENGTH "${_zelmora_fraction_digits}" _zelmora_fraction_length)
if(_zelmora_fraction_length GREATER 9)
  zelmora_setting_error(ZELMORA_REQUEST_FRACTION "must have at most 9 digits")
endif()
if(_zelmora_fraction_digits MATCHES "^0+$")
  zelmora_setting_error(ZELMORA_REQUEST_FRACTION "must not be zero (the code would be the same every day)")
endif()
zelmora_check_regex(ZELMORA_REQUEST_WIDTH "^([0-9]|1[0-6])$" "must be a whole number from 0 to 16")

include(${CMAKE_CURRENT_LIST_DIR}/installation_block.cmake)
