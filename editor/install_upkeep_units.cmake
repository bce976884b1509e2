# Runs when the project is installed (from cmake_install.cmake): configures
# the upkeep's user units for the prefix of this install (the service names
# morvalin and varnel by their full paths) and installs them to
# PREFIX/lib/systemd/user, beside callbookd.service. DESTDIR, when set, is
# honoured by file(INSTALL).
#
# In:  UPKEEP_SOURCE_DIR      where the units' sources are (editor/)
#      UPKEEP_BUILD_DIR       where the configured units are written
#      UPKEEP_BINDIR          the binary directory, relative to the prefix or
#                             absolute
#      CMAKE_INSTALL_PREFIX   the prefix of this install

get_filename_component(_prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
if(IS_ABSOLUTE "${UPKEEP_BINDIR}")
  set(CMAKE_INSTALL_FULL_BINDIR "${UPKEEP_BINDIR}")
else()
  set(CMAKE_INSTALL_FULL_BINDIR "${_prefix}/${UPKEEP_BINDIR}")
endif()
if(CMAKE_INSTALL_FULL_BINDIR MATCHES "[ \t\n\"'\\\\%$;]")
  message(WARNING "varnel-upkeep@.service: the path ${CMAKE_INSTALL_FULL_BINDIR} holds characters "
                  "that a unit's command line treats specially; check ExecStart= in the unit")
endif()

configure_file("${UPKEEP_SOURCE_DIR}/varnel-upkeep@.service.in" "${UPKEEP_BUILD_DIR}/varnel-upkeep@.service" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/systemd/user" TYPE FILE
     FILES "${UPKEEP_BUILD_DIR}/varnel-upkeep@.service" "${UPKEEP_SOURCE_DIR}/varnel-upkeep@.timer")
