# `cmake --install` and the Debian package. The layout, under any prefix:
#   bin/                  the application and its tools
#   lib/quillabode/       the loadable modules (audio, speech), found from bin/ at run time
#   libexec/quillabode/   the programs only the application starts (the dancer's now-playing helper)
#   share/quillabode/     the resources, with build information that names the application
#   share/applications/, share/icons/hicolor/, share/metainfo/   for the desktop's menu and software centres
# Nothing in an installation refers to the source or build folder.

# The application's identifier in installed and packaged builds. A build run from its build folder reads the
# source folder's resources, whose build information names the development identifier, so it is never offered
# the move into an applications folder.
set(QUILLABODE_APP_IDENTIFIER "app.quillabode.Quillabode" CACHE STRING "Application identifier of installed builds")

set(QUILLABODE_GENERATED ${CMAKE_BINARY_DIR}/install-files)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/Resources/build-info.json)
file(READ ${PROJECT_SOURCE_DIR}/Resources/build-info.json QUILLABODE_BUILD_INFO)
string(JSON QUILLABODE_BUILD_INFO SET "${QUILLABODE_BUILD_INFO}" CFBundleIdentifier "\"${QUILLABODE_APP_IDENTIFIER}\"")
file(WRITE ${QUILLABODE_GENERATED}/build-info.json "${QUILLABODE_BUILD_INFO}\n")
string(TIMESTAMP QUILLABODE_RELEASE_DATE "%Y-%m-%d" UTC)
configure_file(${PROJECT_SOURCE_DIR}/packaging/quillabode.metainfo.xml.in
  ${QUILLABODE_GENERATED}/${QUILLABODE_APP_IDENTIFIER}.metainfo.xml @ONLY)

set(QUILLABODE_PROGRAMS quillabode quillabode-usage quillabode-agents quillabode-agents-helper quillabode-watch
  quillabode-assistant)
install(TARGETS ${QUILLABODE_PROGRAMS} RUNTIME DESTINATION bin)
install(TARGETS quillabode-now-playing quillabode-http RUNTIME DESTINATION libexec/quillabode)
set(QUILLABODE_MODULES quillabode-audio)
if(TARGET quillabode-speech)
  list(APPEND QUILLABODE_MODULES quillabode-speech)
endif()
install(TARGETS ${QUILLABODE_MODULES} LIBRARY DESTINATION lib/quillabode)
# The city table is assembled into the program; the build information is the one generated above.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/Resources/ DESTINATION share/quillabode/Resources
  PATTERN build-info.json EXCLUDE PATTERN cities.tsv EXCLUDE)
install(FILES ${QUILLABODE_GENERATED}/build-info.json DESTINATION share/quillabode/Resources)
install(FILES ${PROJECT_SOURCE_DIR}/Resources/icon.png DESTINATION share/icons/hicolor/256x256/apps
  RENAME ${QUILLABODE_APP_IDENTIFIER}.png)
install(FILES ${QUILLABODE_GENERATED}/${QUILLABODE_APP_IDENTIFIER}.metainfo.xml DESTINATION share/metainfo)
# The menu entry names the program by its full installed path, which is known only when installing (the
# prefix may be given to `cmake --install`), so it is written then.
install(CODE "set(QUILLABODE_DESKTOP_TEMPLATE \"${PROJECT_SOURCE_DIR}/packaging/quillabode.desktop.in\")
  set(QUILLABODE_APP_IDENTIFIER \"${QUILLABODE_APP_IDENTIFIER}\")
  set(QUILLABODE_GENERATED \"${QUILLABODE_GENERATED}\")")
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/InstallDesktopEntry.cmake)
