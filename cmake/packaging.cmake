# The Debian package: `cpack -G DEB` in a build folder gives quorvane_<version>_<arch>.deb
# with everything `cmake --install` installs under /usr, the programs stripped, and the
# dependencies that dpkg-shlibdeps finds for the programs' libraries.
include(GNUInstallDirs)

set(QUORVANE_PACKAGE_MAINTAINER "Quorvane developers <dev@quorvane.example>" CACHE STRING
    "Maintainer named in the Debian package")

# The package's copyright and changelog, where Debian keeps them; the changelog
# compressed without name and time, as Debian's tools want it.
set(package_docs ${CMAKE_INSTALL_DATADIR}/doc/quorvane)
set(changelog ${PROJECT_BINARY_DIR}/debian/changelog)
add_custom_command(OUTPUT ${changelog}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/data/debian/changelog ${changelog}
    COMMAND ${GZIP_PROGRAM} -9 -n -f ${changelog}
    DEPENDS ${PROJECT_SOURCE_DIR}/data/debian/changelog
    VERBATIM)
add_custom_target(quorvane_package_changelog ALL DEPENDS ${changelog}.gz)
install(FILES ${PROJECT_SOURCE_DIR}/data/debian/copyright ${changelog}.gz DESTINATION ${package_docs})

set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the Quorvane developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small fast explorer of escape-time fractal pictures")
# The extended description below the summary; CPack indents its lines as the control file
# wants.
string(JOIN "\n" CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Quorvane draws escape-time pictures of one quadratic map of the plane,"
    "pixel by pixel. You zoom by clicking one point, two corners, or by typing"
    "a centre and an amplification; it keeps 41 numbered views and saves every"
    "render as a 24-bit BMP file whose name records the view."
    ""
    "quorvane-batch runs the same program from a script, without a screen, and"
    "writes the same files byte for byte.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUORVANE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quorvane.example/")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# quorvane-batch movie encodes through the ffmpeg program; nothing else needs it.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS ffmpeg)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
