# The Windows programs' manifest and version resource, from one template
# each, so that the rules below hold for every program we ship.
#
# The manifest declares no execution level (its comment says why). Windows
# then treats a 32-bit program as an installer, and asks for elevation before
# it starts, when the file name, the version resource's strings or the
# embedded manifest hold words such as "install", "setup", "update",
# "upgrade" or "patch". Keep them out of the program names, the descriptions
# below and the manifest template (its comments are embedded too);
# tests/program_resources checks the built programs.
#   zelmora_program_resources(TARGET ASSEMBLY NAME DESCRIPTION TEXT [ICON FILE]
#                             [NAME PROGRAM])
# PROGRAM is the file's name without ".exe" when it is not the target's.
function(zelmora_program_resources target)
  cmake_parse_arguments(PROGRAM "" "ASSEMBLY;DESCRIPTION;ICON;NAME" "" ${ARGN})
  if(NOT PROGRAM_NAME)
    set(PROGRAM_NAME ${target})
  endif()
  set(PROGRAM_ICON_LINE "")
  if(PROGRAM_ICON)
    set(PROGRAM_ICON_LINE "1 ICON \"${PROGRAM_ICON}\"")
  endif()
  set(PROGRAM_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/program.manifest.in ${PROGRAM_MANIFEST} @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/program.rc.in
                 ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  # The resource compiler does not see the manifest as a dependency.
  set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc APPEND PROPERTY
               OBJECT_DEPENDS ${PROGRAM_MANIFEST} ${PROGRAM_ICON})
endfunction()
