# What `cmake --install` puts on a user's machine, and the Debian package made
# from it by `cpack -G DEB`:
#   bin/qimubox, bin/qimubox-site, bin/qimubox-admin
#   share/qimubox/        catalog-ca.pem (QIMUBOX_DB_CA, when given),
#                         catalog.sh, sql/, demo/, www/, tls/ (the demo catalog),
#                         site.sh, nginx/ (the site: nginx before qimubox-site)
#   share/applications/   the desktop entry
#   share/metainfo/       the AppStream description
#   share/icons/hicolor/  the icon in 48, 128 and 256 px (tools/make-pictures.py)
include(GNUInstallDirs)

set(qimubox_app_id org.qimubox.qimubox)
set(qimubox_packaging ${PROJECT_SOURCE_DIR}/packaging)

foreach(program qimubox qimubox-site qimubox-admin)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
# Where the installed client looks for it (build_values.h).
if(qimubox_db_ca_given)
  install(FILES ${qimubox_db_ca_given} DESTINATION ${CMAKE_INSTALL_DATADIR}/qimubox RENAME catalog-ca.pem)
endif()

# The rest serves Linux desktops: the demo catalog wants bash and mariadbd,
# the menu entry, the icons and the package are freedesktop and Debian things.
if(NOT UNIX)
  return()
endif()

# catalog.sh finds sql/ and demo/ beside itself, site.sh nginx/ and www/, so
# the folder keeps the layout of site/.
install(PROGRAMS site/catalog.sh site/site.sh DESTINATION ${CMAKE_INSTALL_DATADIR}/qimubox)
install(DIRECTORY site/sql site/demo site/www site/nginx DESTINATION ${CMAKE_INSTALL_DATADIR}/qimubox)
install(DIRECTORY site/tls DESTINATION ${CMAKE_INSTALL_DATADIR}/qimubox FILES_MATCHING PATTERN "demo-only-*.pem")

install(FILES ${qimubox_packaging}/${qimubox_app_id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${qimubox_packaging}/${qimubox_app_id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 48 128 256)
  install(FILES ${qimubox_packaging}/icons/${size}x${size}/qimubox.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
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

# The package. Its Depends are those dpkg-shlibdeps finds for the
# programs; the catalog server is only needed for the demo.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qimubox)
set(CPACK_PACKAGE_VENDOR Qimubox)
set(CPACK_PACKAGE_CONTACT "Qimubox <qimubox@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Software box: browse a catalog of PC software and download it")
set(CPACK_PACKAGE_DESCRIPTION "A Qt desktop client that browses, searches and downloads from a catalog \
of PC software kept in a MariaDB database, with the site server qimubox-site, the operator's tool \
qimubox-admin and a demo catalog.")
# qimubox-site looks for the demo's files under the prefix it was built for.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei | fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "mariadb-server, mariadb-client")
include(CPack)
