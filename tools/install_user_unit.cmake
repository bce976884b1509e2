# Runs when the project is installed (from cmake_install.cmake): configures
# one systemd user unit for the prefix of this install and installs it to
# PREFIX/lib/systemd/user, where the user's systemd manager finds it (for
# /usr and /usr/local). DESTDIR, when set, is honoured by file(INSTALL); a
# unit configured from a .in source names the programs where they will
# finally live (@CMAKE_INSTALL_FULL_BINDIR@).
#
# In:  UNIT_TEMPLATE         the unit's source (NAME.in, or the unit itself)
#      UNIT_NAME             the unit's name
#      UNIT_BUILD_DIR        where the configured unit is written
#      UNIT_BINDIR           the binary directory, relative to the prefix or
#                            absolute
#      CMAKE_INSTALL_PREFIX  the prefix of this install
#
# Used once a unit: callbookd.service and callbookd-update's units
# (callbook/), the nightly upkeep's (editor/).

get_filename_component(_prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
if(IS_ABSOLUTE "${UNIT_BINDIR}")
  set(CMAKE_INSTALL_FULL_BINDIR "${UNIT_BINDIR}")
else()
  set(CMAKE_INSTALL_FULL_BINDIR "${_prefix}/${UNIT_BINDIR}")
endif()
if(UNIT_TEMPLATE MATCHES "\\.in$" AND CMAKE_INSTALL_FULL_BINDIR MATCHES "[ \t\n\"'\\\\%$;]")
  message(WARNING "${UNIT_NAME}: the path ${CMAKE_INSTALL_FULL_BINDIR} holds characters "
                  "that a unit's command line treats specially; check ExecStart= in the unit")
endif()

configure_file("${UNIT_TEMPLATE}" "${UNIT_BUILD_DIR}/${UNIT_NAME}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/systemd/user" TYPE FILE
     FILES "${UNIT_BUILD_DIR}/${UNIT_NAME}")
