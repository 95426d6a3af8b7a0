# Runs at install time: writes the systemd units with the installed paths and
# puts the sample settings file in place unless one is there already.
# Expects TALVO_PACKAGING_SOURCE_DIR, TALVO_PACKAGING_BINARY_DIR, TALVO_SBINDIR,
# TALVO_SYSCONFDIR and TALVO_UNITDIR (relative to the prefix or absolute).

# A directory below the install prefix, or the absolute one given.
function(talvo_full_dir out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

talvo_full_dir(sbindir "${TALVO_SBINDIR}")
talvo_full_dir(unitdir "${TALVO_UNITDIR}")
# Settings live in /etc for the system prefixes, as GNUInstallDirs has it.
if(CMAKE_INSTALL_PREFIX MATCHES "^/(usr/?)?$" AND TALVO_SYSCONFDIR STREQUAL "etc")
  set(sysconfdir "/etc")
else()
  talvo_full_dir(sysconfdir "${TALVO_SYSCONFDIR}")
endif()

set(TALVO_SBINDIR "${sbindir}")
set(TALVO_SETTINGS_FILE "${sysconfdir}/smsconf.ini")
set(TALVO_INSTANCE_DIR "${sysconfdir}/talvo-smsd")
set(generated "${TALVO_PACKAGING_BINARY_DIR}/units")
foreach(unit talvo-smsd.service talvo-smsd@.service)
  configure_file("${TALVO_PACKAGING_SOURCE_DIR}/${unit}.in" "${generated}/${unit}" @ONLY)
  file(INSTALL "${generated}/${unit}" DESTINATION "${unitdir}")
endforeach()

# Never replace the operator's own settings.
set(settings "$ENV{DESTDIR}${TALVO_SETTINGS_FILE}")
if(EXISTS "${settings}")
  message(STATUS "Keeping existing settings: ${settings}")
else()
  file(INSTALL "${TALVO_PACKAGING_SOURCE_DIR}/smsconf.ini" DESTINATION "${sysconfdir}")
endif()
# The event log's rotation, a settings file of its own: kept like the settings.
set(logrotate "$ENV{DESTDIR}${sysconfdir}/logrotate.d/talvo-smsd")
if(EXISTS "${logrotate}")
  message(STATUS "Keeping existing log rotation: ${logrotate}")
else()
  file(INSTALL "${TALVO_PACKAGING_SOURCE_DIR}/talvo-smsd.logrotate"
       DESTINATION "${sysconfdir}/logrotate.d" RENAME talvo-smsd)
endif()
# One settings file per modem for the template unit goes here.
message(STATUS "Installing: $ENV{DESTDIR}${TALVO_INSTANCE_DIR}")
file(MAKE_DIRECTORY "$ENV{DESTDIR}${TALVO_INSTANCE_DIR}")
