# The Debian package: `cpack -G DEB` in the build folder makes
# talvo-smsd_VERSION_ARCH.deb from what `cmake --install` puts under /usr
# and /etc, with the maintainer scripts and conffiles of packaging/debian.
set(TALVO_DEBIAN_DIR ${CMAKE_CURRENT_SOURCE_DIR}/debian)
set(TALVO_PACKAGE_MAINTAINER
    "Talvo SMS server maintainers <maintainers@users.noreply.c-seed-184c8696.example>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME talvo-smsd)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TALVO_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_NAME talvo-smsd)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TALVO_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# postinst makes the user with systemd-sysusers, or with adduser without it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "SMS gateway daemon for a GSM modem on a serial line")
# The synopsis is the summary; cpack indents the lines below and writes an
# empty line as " .".
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "talvo-smsd drives one GSM phone or modem with AT commands in PDU mode and
exchanges short messages with other programs through a spool of folders:
files dropped into the outbox are sent, received messages and delivery
reports are filed into the inbox. talvo-sendsms queues a message from the
command line.

The service runs unprivileged and sandboxed under systemd. It is neither
enabled nor started on installation: set the modem's device in
/etc/smsconf.ini first.")

configure_file(${TALVO_DEBIAN_DIR}/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog
               @ONLY)
# The control files must keep their modes (0755 for the scripts, 0644 else).
file(COPY ${TALVO_DEBIAN_DIR}/postinst ${TALVO_DEBIAN_DIR}/prerm ${TALVO_DEBIAN_DIR}/postrm
     DESTINATION ${CMAKE_CURRENT_BINARY_DIR}/debian
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                      WORLD_READ WORLD_EXECUTE)
file(COPY ${TALVO_DEBIAN_DIR}/conffiles DESTINATION ${CMAKE_CURRENT_BINARY_DIR}/debian
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_BINARY_DIR}/debian/postinst ${CMAKE_CURRENT_BINARY_DIR}/debian/prerm
    ${CMAKE_CURRENT_BINARY_DIR}/debian/postrm ${CMAKE_CURRENT_BINARY_DIR}/debian/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

# Debian's layout of the staged tree, before it is packed: compressed manual
# pages, the documents under /usr/share/doc/talvo-smsd with the copyright
# file and the changelog, the lintian overrides.
set(TALVO_DEBIAN_BINARY_DIR ${CMAKE_CURRENT_BINARY_DIR}/debian)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/debian_tree.cmake.in
               ${CMAKE_CURRENT_BINARY_DIR}/debian_tree.cmake @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_BINARY_DIR}/debian_tree.cmake)

include(CPack)
