# The Debian package (cpack -G DEB, or scripts/package.sh): the program, its echo helper, the
# menu launcher and entry, the shipped host lists, icons, manual page, AppStream metadata,
# copyright and changelog. Its post-install script gives the helper, and only the helper,
# cap_net_raw.
include(GNUInstallDirs)

string(REGEX REPLACE "^www\\." "" SERVICE_DOMAIN "${SERVICE_SITE}")
set(PACKAGE_MAINTAINER "Vorelin speed test team <speedtest@${SERVICE_DOMAIN}>" CACHE STRING
    "Maintainer field of the Debian package (name <address>)")
set(SHIPPED_HOST_LISTS "${PROJECT_SOURCE_DIR}/demo" CACHE PATH
    "Folder whose four host-list files the package ships (default: the loopback demo lists)")

set(host_list_files ipList_vr_ctc.ini iplist_vr_cnc.ini ipList_ctc.ini ipList_cnc.ini)
foreach(file ${host_list_files})
  if(NOT EXISTS "${SHIPPED_HOST_LISTS}/${file}")
    message(FATAL_ERROR "SHIPPED_HOST_LISTS: ${SHIPPED_HOST_LISTS}/${file} is missing; the "
                        "folder must hold ${host_list_files}")
  endif()
endforeach()

# The AppStream id names the desktop entry too; it stays the same whatever the site.
set(APP_ID com.vorelin.speedtest)
# Date of this release, for the changelog, the manual page and the metadata.
set(RELEASE_DATE 2026-12-13)
set(RELEASE_DATE_RFC2822 "Sun, 13 Dec 2026 00:00:00 +0000")

set(HELPER_PATH "${CMAKE_INSTALL_FULL_LIBEXECDIR}/${PROJECT_NAME}/echohelper")
set(LAUNCH_PATH "${CMAKE_INSTALL_FULL_LIBEXECDIR}/${PROJECT_NAME}/launch")
set(HOST_LISTS_DIR "${CMAKE_INSTALL_FULL_DATADIR}/${PROJECT_NAME}")
set(LAUNCH_PROGRAM "${CMAKE_INSTALL_FULL_BINDIR}/${PROJECT_NAME}")
set(LAUNCH_HOST_LISTS "${HOST_LISTS_DIR}")
string(TOUPPER "${PROJECT_NAME}" MAN_NAME)
set(docs_dir ${CMAKE_INSTALL_DATADIR}/doc/${PROJECT_NAME})
set(out ${PROJECT_BINARY_DIR}/packaging)

configure_file(${PROJECT_SOURCE_DIR}/packaging/launch.in ${out}/launch @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/desktop.in ${out}/${APP_ID}.desktop @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/metainfo.xml.in ${out}/${APP_ID}.metainfo.xml
               @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${out}/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${out}/changelog @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/manpage.1.in ${out}/${PROJECT_NAME}.1 @ONLY)
# The Chinese manual page, beside the English one.
configure_file(${PROJECT_SOURCE_DIR}/packaging/manpage.zh_CN.1.in ${out}/zh_CN/${PROJECT_NAME}.1
               @ONLY)

# Debian keeps manual pages and changelogs compressed, without a time stamp in the gzip header.
set(compressed)
foreach(file ${PROJECT_NAME}.1 zh_CN/${PROJECT_NAME}.1 changelog)
  add_custom_command(OUTPUT ${out}/${file}.gz
    COMMAND gzip -9nc ${out}/${file} > ${out}/${file}.gz
    DEPENDS ${out}/${file}
    COMMENT "Compressing ${file}")
  list(APPEND compressed ${out}/${file}.gz)
endforeach()
# The report program's manual page (report/).
set(REPORT_NAME ${PROJECT_NAME}-report)
string(TOUPPER "${REPORT_NAME}" REPORT_MAN_NAME)
configure_file(${PROJECT_SOURCE_DIR}/packaging/report-manpage.1.in ${out}/${REPORT_NAME}.1 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/report-manpage.zh_CN.1.in
               ${out}/zh_CN/${REPORT_NAME}.1 @ONLY)
foreach(file ${REPORT_NAME}.1 zh_CN/${REPORT_NAME}.1)
  add_custom_command(OUTPUT ${out}/${file}.gz
    COMMAND gzip -9nc ${out}/${file} > ${out}/${file}.gz
    DEPENDS ${out}/${file}
    COMMENT "Compressing ${file}")
  list(APPEND compressed ${out}/${file}.gz)
endforeach()
add_custom_target(package-files ALL DEPENDS ${compressed})

if(TARGET ${PROJECT_NAME})
  install(PROGRAMS ${out}/launch DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/${PROJECT_NAME})
  install(FILES ${out}/${APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${out}/${APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/packaging/icons/hicolor
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
  install(FILES ${out}/${PROJECT_NAME}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${out}/zh_CN/${PROJECT_NAME}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/zh_CN/man1)
endif()
if(TARGET ${REPORT_NAME})
  install(FILES ${out}/${REPORT_NAME}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${out}/zh_CN/${REPORT_NAME}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/zh_CN/man1)
endif()
foreach(file ${host_list_files})
  install(FILES ${SHIPPED_HOST_LISTS}/${file} DESTINATION ${CMAKE_INSTALL_DATADIR}/${PROJECT_NAME})
endforeach()
install(FILES ${out}/copyright DESTINATION ${docs_dir})
install(FILES ${PROJECT_SOURCE_DIR}/docs/guide.zh_CN.md DESTINATION ${docs_dir})
# A native package's changelog is changelog.gz.
install(FILES ${out}/changelog.gz DESTINATION ${docs_dir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Vorelin")
set(CPACK_PACKAGE_CONTACT "${PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "latency and loss of many hosts side by side")
set(CPACK_PACKAGE_DESCRIPTION [=[A desktop tool that measures, continuously and side by side, how fast a
set of network hosts answer ICMP echo requests and how many they lose.
The hosts come from four host-list files; started from the desktop menu,
the tool runs in a folder of the user's own that the first start fills
with the lists the package ships. A small helper program, the only part
with the right to send ICMP, does the probing for the window.]=])
# Debian wants packaged files under /usr, and the paths built into the program, the launcher
# and the post-install script must be those the package installs to.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  message(STATUS "Packaging: configure with -DCMAKE_INSTALL_PREFIX=/usr for a package "
                 "(scripts/package.sh does), so the built-in paths match")
endif()
set(CPACK_STRIP_FILES TRUE)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "http://${SERVICE_SITE}")
# Libraries from the binaries themselves (libqt6gui6 brings the X11 platform plugin); setcap for
# the post-install step; the CJK font the window's Chinese texts need.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcap2-bin, fonts-wqy-microhei")
# The menu launcher tells why it cannot start the program as a desktop notification.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libnotify-bin")

set(SPEEDTEST_HELPER_PATH "${HELPER_PATH}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/postinst.in
               ${PROJECT_BINARY_DIR}/packaging/postinst @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/packaging/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

include(CPack)
