# The Debian package (cpack -G DEB, or scripts/package.sh): the program, its echo helper, the
# desktop entry and icons, laid out by the install rules of app/ and echohelper/. Its
# post-install script gives the helper, and only the helper, cap_net_raw.
include(GNUInstallDirs)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Vorelin")
set(PACKAGE_MAINTAINER "${PROJECT_NAME} maintainers <root@localhost>" CACHE STRING
    "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "latency and loss of many hosts side by side")
set(CPACK_PACKAGE_DESCRIPTION [=[A desktop tool that measures, continuously and side by side, how fast a
set of network hosts answer ICMP echo requests and how many they lose.
The hosts come from four host-list files in the current folder. A small
helper program, the only part with the right to send ICMP, does the
probing for the window.]=])
# Debian wants packaged files under /usr; the program finds its helper relative to itself.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  message(STATUS "Packaging: configure with -DCMAKE_INSTALL_PREFIX=/usr for a package "
                 "(scripts/package.sh does), so the built-in helper path matches")
endif()
set(CPACK_STRIP_FILES TRUE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Libraries from the binaries themselves; setcap for the post-install step; the CJK font the
# window's Chinese texts need.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcap2-bin, fonts-wqy-microhei")

set(SPEEDTEST_HELPER_PATH
    "${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}/${PROJECT_NAME}/echohelper")
configure_file(${PROJECT_SOURCE_DIR}/packaging/postinst.in
               ${PROJECT_BINARY_DIR}/packaging/postinst @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/packaging/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

include(CPack)
