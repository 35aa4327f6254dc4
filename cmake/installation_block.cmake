# The installation block the programs carry (its layout is described in
# installation/installation_block.h): the build's settings, checked by
# settings.cmake, written as the block `zelmora-admin configure` replaces
# in a copy of a program. CMake writes it and its SHA-256 check here, so a
# CMake-configured program is a configured program like any other.

# Found only in blocks: the programs' code holds it backwards.
set(ZELMORA_BLOCK_MARKER "ZELMORA:SITE-DATA:7Qk2Xv9Lm4Rt8w")
set(ZELMORA_BLOCK_SIZE 4096)

# Sets `out` to the block as the text of a C++ string literal. With
# `configured` false the block carries no site's values, only the release's.
function(zelmora_installation_block out configured)
  set(text "${ZELMORA_BLOCK_MARKER}\nZELMORA_BLOCK_VERSION=1\n")
  foreach(name ZELMORA_REQUEST_ADDEND ZELMORA_REQUEST_PREFIX
          ZELMORA_REQUEST_FRACTION ZELMORA_REQUEST_WIDTH ZELMORA_SHIFT_MULTIPLE)
    string(APPEND text "${name}=${${name}}\n")
  endforeach()
  if(configured)
    string(APPEND text "ZELMORA_INSTALLATION=ON\n")
    string(TOUPPER "${ZELMORA_HEADER_TAIL}" tail)
    foreach(name ZELMORA_MASK_KEY ZELMORA_MASK_FILLER ZELMORA_MASKED_WORKGROUP
            ZELMORA_MASKED_USER ZELMORA_MASKED_PASSWORD ZELMORA_MASKED_EXTRA
            ZELMORA_SHIFTED_EXTRA1 ZELMORA_SHIFTED_EXTRA2)
      string(APPEND text "${name}=${${name}}\n")
    endforeach()
    string(APPEND text "ZELMORA_HEADER_TAIL=${tail}\n")
  else()
    string(APPEND text "ZELMORA_INSTALLATION=OFF\n")
  endif()
  string(LENGTH "${text}" length)
  math(EXPR padding "${ZELMORA_BLOCK_SIZE} - 64 - ${length}")
  string(REPEAT " " ${padding} spaces)
  string(APPEND text "${spaces}")
  string(SHA256 check "${text}")
  string(APPEND text "${check}")
  string(REPLACE "\n" "\\n" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Writes the source of a block: `generated/NAME.cpp`.
function(zelmora_write_installation_block name configured)
  zelmora_installation_block(ZELMORA_BLOCK_TEXT ${configured})
  math(EXPR ZELMORA_BLOCK_ARRAY_SIZE "${ZELMORA_BLOCK_SIZE} + 1")
  configure_file(${CMAKE_SOURCE_DIR}/installation/embedded_block.cpp.in
                 ${CMAKE_BINARY_DIR}/generated/${name}.cpp @ONLY)
endfunction()

# The programs of this build carry its settings (unless ZELMORA_INSTALLATION
# is OFF); the archive's carry none and are configured afterwards.
zelmora_write_installation_block(installation_block ${ZELMORA_INSTALLATION})
zelmora_write_installation_block(installation_block_none OFF)
