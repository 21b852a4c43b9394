# The Debian package: `cpack` in the build folder writes quillabode_<version>_<arch>.deb with the installation's
# files under /usr. The libraries the programs and modules link are found by dpkg-shlibdeps; what the
# application only starts or loads by name is recommended.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillabode)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Quillabode)
# The contact is set with the change log (QuillabodeInstall.cmake), which names it.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Pixel-art companions on the desktop, each with a job")
# Lines of a package description stay under 80 characters.
set(CPACK_PACKAGE_DESCRIPTION "Small pixel-art characters on the desktop, each with a job: a focus
timer, world clocks, a breathing guide, a day ledger, a snake game, a
music dancer, a coding-agent meter, a developer watch, a calendar
assistant and a personal intern, with a tray menu, global hot keys and a
settings window.")
# The menu entry is written for the prefix the files are installed under, so the package installs with /usr as
# the prefix into a staging folder rather than with the staging folder as the prefix.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The X platform plugin comes with Qt's GUI library; the modules need nothing beyond what they link (flite's
# voice for spoken replies among them). The speech model and the calendar service are loaded or started by name;
# the desktop's speech service, which replies go through where it runs, is reached through Qt's engine for it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pocketsphinx-en-us, evolution-data-server")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "qt6-speech-speechd-plugin, speech-dispatcher")
# No ldconfig calls for the private modules (see the script).
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/PackageWithoutLdconfig.cmake)
include(CPack)
