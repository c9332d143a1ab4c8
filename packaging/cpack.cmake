# The Debian package (`make deb`): CPack's DEB generator over the install rules.
# The package installs where the build was configured to (`make deb` configures /usr), so the
# paths in the units and the files agree.
set(RAZIZED_PACKAGE_MAINTAINER "razized developers <razized@example.org>"
    CACHE STRING "Maintainer of the Debian package, \"Name <address>\"")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME razized)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${RAZIZED_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "BBS door that keeps a directory of bulletin boards")
set(CPACK_PACKAGE_DESCRIPTION
    "razized is a door for bulletin board systems: a directory of other boards
that every caller can page through, fifteen to a screen, open one board's
details, add a board to and delete a board from. It draws with ANSI colour in
code page 437 and keeps the directory in one plain text file that every node
of the BBS shares.
.
It runs under BBS software (Synchronet, Mystic, ENiGMA, WWIV, Magicka,
Talisman) with a DOOR32.SYS or DOOR.SYS drop file and the caller's telnet
socket or standard I/O; as a small telnet server of its own, with a systemd
service; from inetd or a systemd socket, a process per caller; or locally in a
terminal.")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${RAZIZED_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries come from dpkg-shlibdeps; postinst creates the user with adduser where
# systemd-sysusers is missing.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS adduser)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/debian/postinst ${PROJECT_SOURCE_DIR}/packaging/debian/prerm
    ${PROJECT_SOURCE_DIR}/packaging/debian/postrm ${PROJECT_SOURCE_DIR}/packaging/debian/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
