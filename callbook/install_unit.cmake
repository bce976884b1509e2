# Runs when the project is installed (from cmake_install.cmake): configures
# a user unit (callbookd.service unless CALLBOOKD_UNIT_NAME names another) for
# the prefix of this install and installs it to PREFIX/lib/systemd/user, where the user's systemd manager finds it
# (for /usr and /usr/local). DESTDIR, when set, is honoured by file(INSTALL);
# the unit itself names the program where it will finally live.
#
# In:  CALLBOOKD_UNIT_TEMPLATE  the unit's source (callbookd.service.in)
#      CALLBOOKD_UNIT_NAME      the unit's name (default callbookd.service)
#      CALLBOOKD_UNIT_BUILD_DIR where the configured unit is written
#      CALLBOOKD_BINDIR         the binary directory, relative to the prefix
#                               or absolute
#      CMAKE_INSTALL_PREFIX     the prefix of this install

if(NOT CALLBOOKD_UNIT_NAME)
  set(CALLBOOKD_UNIT_NAME callbookd.service)
endif()
get_filename_component(_prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
if(IS_ABSOLUTE "${CALLBOOKD_BINDIR}")
  set(CMAKE_INSTALL_FULL_BINDIR "${CALLBOOKD_BINDIR}")
else()
  set(CMAKE_INSTALL_FULL_BINDIR "${_prefix}/${CALLBOOKD_BINDIR}")
endif()
if(CMAKE_INSTALL_FULL_BINDIR MATCHES "[ \t\n\"'\\\\%$;]")
  message(WARNING "${CALLBOOKD_UNIT_NAME}: the path ${CMAKE_INSTALL_FULL_BINDIR} holds characters "
                  "that a unit's command line treats specially; check ExecStart= in the unit")
endif()

configure_file("${CALLBOOKD_UNIT_TEMPLATE}" "${CALLBOOKD_UNIT_BUILD_DIR}/${CALLBOOKD_UNIT_NAME}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/systemd/user" TYPE FILE
     FILES "${CALLBOOKD_UNIT_BUILD_DIR}/${CALLBOOKD_UNIT_NAME}")
# The variables are those of the whole install script: the next unit starts
# from its default.
unset(CALLBOOKD_UNIT_NAME)
