# The Debian package (scripts/package): everything `cmake --install` lays out, under /usr, with
# its dependencies worked out from the shared libraries the programs link, and maintainer
# scripts that refresh the desktop, MIME and icon caches.

set(QUILLMERE_MAINTAINER "Quillmere developers <maintainers@quillmere.org>" CACHE STRING
    "Maintainer field of the Debian package")

# The package's own documents: the copyright notice and the change log Debian asks for.
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
  COMMAND ${QUILLMERE_GZIP} -9nc ${CMAKE_CURRENT_SOURCE_DIR}/package/changelog
          > ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/package/changelog
  VERBATIM)
add_custom_target(quillmere_package_changelog ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/package/copyright
              ${CMAKE_CURRENT_SOURCE_DIR}/package/README.Debian
              ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
        DESTINATION share/doc/quillmere)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillmere)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quillmere")
set(CPACK_PACKAGE_CONTACT "${QUILLMERE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "burn data discs, ISO images and audio CDs")
# CPack puts the summary first and indents these lines; the empty line becomes " .".
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Quillmere DVD Burning records files and folders onto CD, DVD and Blu-ray
discs (ISO 9660 with Joliet and ISO 9660:1999 names, a UDF bridge, boot
images), builds and burns ISO images, appends sessions to multisession
discs, verifies what it wrote, erases rewritable discs and records audio CDs
from music files.

The package holds the window program quillmere, the command-line tool
quillmere-cli and a virtual recorder that stands in where there is no
optical drive. Using a real drive needs membership of the cdrom group.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION otherosfs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QUILLMERE_HOMEPAGE_URL}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Private libraries of lib/quillmere are not for dpkg-shlibdeps to resolve.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/vdrive ${CMAKE_BINARY_DIR}/cli)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "desktop-file-utils, shared-mime-info, hicolor-icon-theme")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_SOURCE_DIR}/package/postinst ${CMAKE_CURRENT_SOURCE_DIR}/package/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
