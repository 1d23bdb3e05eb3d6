# What `cmake --install` puts on a machine, in two components that `cpack -G DEB`
# makes into two packages:
#   client  (qimubox)         bin/qimubox; share/qimubox/catalog-ca.pem
#                             (QIMUBOX_DB_CA, when given); share/applications/,
#                             share/metainfo/, share/icons/hicolor/ (48, 128
#                             and 256 px, tools/make-pictures.py)
#   server  (qimubox-server)  what site/CMakeLists.txt installs: bin/qimubox-site,
#                             bin/qimubox-admin, and in share/qimubox/ the scripts,
#                             sql/, demo/, www/ and tls/ (the demo catalog)
include(GNUInstallDirs)

set(qimubox_app_id org.qimubox.qimubox)
set(qimubox_packaging ${PROJECT_SOURCE_DIR}/packaging)

install(TARGETS qimubox RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT client)
# Where the installed client looks for it (build_values.h).
if(qimubox_db_ca_given)
  install(FILES ${qimubox_db_ca_given} DESTINATION ${CMAKE_INSTALL_DATADIR}/qimubox RENAME catalog-ca.pem
          COMPONENT client)
endif()

# The rest serves Linux desktops: the menu entry, the icons and the packages
# are freedesktop and Debian things.
if(NOT UNIX)
  return()
endif()

install(FILES ${qimubox_packaging}/${qimubox_app_id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
        COMPONENT client)
install(FILES ${qimubox_packaging}/${qimubox_app_id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
        COMPONENT client)
foreach(size 48 128 256)
  install(FILES ${qimubox_packaging}/icons/${size}x${size}/qimubox.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT client)
endforeach()

if(QIMUBOX_BUILD_TESTS)
  find_program(DESKTOP_FILE_VALIDATE desktop-file-validate REQUIRED)
  find_program(APPSTREAMCLI appstreamcli REQUIRED)
  add_test(NAME desktop_entry_is_valid
           COMMAND ${DESKTOP_FILE_VALIDATE} ${qimubox_packaging}/${qimubox_app_id}.desktop)
  add_test(NAME metainfo_is_valid
           COMMAND ${APPSTREAMCLI} validate --no-net --pedantic ${qimubox_packaging}/${qimubox_app_id}.metainfo.xml)
  # desktop-file-validate answers 0 on hints and warnings; they count as failures here.
  set_tests_properties(desktop_entry_is_valid PROPERTIES FAIL_REGULAR_EXPRESSION "(error|warning|hint):")
endif()

# The packages, one per component: a user's machine needs only the client, a
# server the catalog database and nginx, and nothing of Qt's widgets. Every
# install rule names its component; one without would make a third package,
# qimubox-Unspecified, which tools/test-package.sh refuses.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_PACKAGE_NAME qimubox)
set(CPACK_PACKAGE_VENDOR Qimubox)
set(CPACK_PACKAGE_CONTACT "Qimubox <qimubox@localhost>")
# The programs look for their files under the prefix they were built for.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
# qimubox_1.0_amd64.deb and qimubox-server_1.0_amd64.deb
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
# Depends: what dpkg-shlibdeps finds for the programs, and for the server
# what its scripts run.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME qimubox)
set(CPACK_COMPONENT_CLIENT_DESCRIPTION "Software box: browse a catalog of PC software and download it
A Qt desktop client that browses, searches and downloads from a catalog of PC
software kept in a MariaDB database. The catalog's servers are in the package
qimubox-server.")
set(CPACK_DEBIAN_CLIENT_PACKAGE_RECOMMENDS "fonts-wqy-microhei | fonts-noto-cjk")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME qimubox-server)
set(CPACK_COMPONENT_SERVER_DESCRIPTION "Software box: the catalog's servers and the operator's tool
The site server qimubox-site, the operator's tool qimubox-admin, the scripts
that start the catalog database, the site behind nginx and the replicated
cluster, the catalog's schema and a demo catalog with its demo-only TLS files.")
# catalog.sh runs mariadbd and openssl (tls-init); the site runs behind nginx;
# only cluster.sh needs HAProxy.
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "mariadb-server, nginx, openssl")
set(CPACK_DEBIAN_SERVER_PACKAGE_RECOMMENDS haproxy)
include(CPack)
