# `cmake --install` and the Debian package. The layout, under any prefix:
#   bin/                  the application and its tools
#   lib/quillabode/       the loadable modules (audio, calendar, speech), found from bin/ at run time
#   libexec/quillabode/   the programs only the application starts (the dancer's now-playing helper)
#   share/quillabode/     the resources, with build information that names the application
#   share/man/man1/       a manual page for each program in bin/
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
# A manual page for every program in bin/, made from its --help and --version when building.
find_program(QUILLABODE_HELP2MAN help2man)
if(NOT QUILLABODE_HELP2MAN)
  message(FATAL_ERROR "help2man is missing, which writes the programs' manual pages (scripts/install-deps run installs it)")
endif()
set(QUILLABODE_SUMMARY_quillabode "pixel-art companions on the desktop, each with a job")
set(QUILLABODE_SUMMARY_quillabode-usage "print the coding-agent meter's figures from the agents' logs")
set(QUILLABODE_SUMMARY_quillabode-agents "connect the coding-agent meter to Claude Code or Codex")
set(QUILLABODE_SUMMARY_quillabode-agents-helper "pass coding-agent events to the coding-agent meter")
set(QUILLABODE_SUMMARY_quillabode-watch "print what the developer watch sees")
set(QUILLABODE_SUMMARY_quillabode-assistant "talk to the calendar assistant from a terminal")
set(QUILLABODE_MANUALS)
foreach(program IN LISTS QUILLABODE_PROGRAMS)
  if(NOT DEFINED QUILLABODE_SUMMARY_${program})
    message(FATAL_ERROR "${program} has no summary for its manual page (QuillabodeInstall.cmake)")
  endif()
  set(manual ${QUILLABODE_GENERATED}/man/${program}.1)
  add_custom_command(OUTPUT ${manual}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QUILLABODE_GENERATED}/man
    COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY ASAN_OPTIONS=detect_leaks=0
            ${QUILLABODE_HELP2MAN} --no-info --section=1 --name=${QUILLABODE_SUMMARY_${program}}
            --output=${manual} $<TARGET_FILE:${program}>
    COMMAND gzip -9nf ${manual}
    DEPENDS ${program}
    COMMENT "Writing the manual page of ${program}" VERBATIM)
  list(APPEND QUILLABODE_MANUALS ${manual}.gz)
endforeach()
add_custom_target(quillabode-manuals ALL DEPENDS ${QUILLABODE_MANUALS})
install(FILES ${QUILLABODE_MANUALS} DESTINATION share/man/man1)
install(TARGETS quillabode-now-playing quillabode-http RUNTIME DESTINATION libexec/quillabode)
# Every module the application loads by name (audio, calendar, speech): all of the sources' module libraries,
# so that a new one is installed without being named here.
get_property(quillabode_source_targets DIRECTORY ${PROJECT_SOURCE_DIR}/Sources PROPERTY BUILDSYSTEM_TARGETS)
set(QUILLABODE_MODULES)
foreach(target IN LISTS quillabode_source_targets)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "MODULE_LIBRARY")
    list(APPEND QUILLABODE_MODULES ${target})
  endif()
endforeach()
install(TARGETS ${QUILLABODE_MODULES} LIBRARY DESTINATION lib/quillabode)
# The sanitizers' data make almost every pointer of a program a relocation of its own: millions in the application,
# which the package's dependency scan and lintian read one by one for minutes. A sanitized build links what it
# installs with the relocations packed, by GNU ld (lld 14 cannot mark them for the C library); the package check
# then reads a package a third smaller in a fraction of the time.
if(QUILLABODE_SANITIZE)
  foreach(target IN LISTS QUILLABODE_PROGRAMS QUILLABODE_MODULES ITEMS quillabode-now-playing quillabode-http)
    target_link_options(${target} PRIVATE -fuse-ld=bfd -Wl,-z,pack-relative-relocs)
  endforeach()
endif()
# The city table is assembled into the program; the build information is the one generated above.
# The focus light's default scripts keep the execute bit they have in the sources.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/Resources/ DESTINATION share/quillabode/Resources USE_SOURCE_PERMISSIONS
  PATTERN build-info.json EXCLUDE PATTERN cities.tsv EXCLUDE)
install(FILES ${QUILLABODE_GENERATED}/build-info.json DESTINATION share/quillabode/Resources)
# The menu's icon in the usual hicolor sizes, scaled from the art when building.
add_executable(quillabode-icon-sizes ${PROJECT_SOURCE_DIR}/Sources/Tools/quillabode-icon-sizes/main.cpp)
target_link_libraries(quillabode-icon-sizes PRIVATE Qt6::Gui)
quillabode_warnings(quillabode-icon-sizes)
set(QUILLABODE_ICON_SIZES 16 22 24 32 48 64 128 256)
set(QUILLABODE_ICONS)
foreach(size IN LISTS QUILLABODE_ICON_SIZES)
  list(APPEND QUILLABODE_ICONS ${QUILLABODE_GENERATED}/icons/${size}x${size}/apps/${QUILLABODE_APP_IDENTIFIER}.png)
endforeach()
add_custom_command(OUTPUT ${QUILLABODE_ICONS}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:quillabode-icon-sizes>
          ${PROJECT_SOURCE_DIR}/Resources/icon.png ${QUILLABODE_GENERATED}/icons ${QUILLABODE_APP_IDENTIFIER}
          ${QUILLABODE_ICON_SIZES}
  DEPENDS quillabode-icon-sizes ${PROJECT_SOURCE_DIR}/Resources/icon.png
  COMMENT "Scaling the icon to the hicolor sizes" VERBATIM)
add_custom_target(quillabode-icons ALL DEPENDS ${QUILLABODE_ICONS})
# Built with the application, so that an installation after building only it has its icons.
add_dependencies(quillabode quillabode-icons)
install(DIRECTORY ${QUILLABODE_GENERATED}/icons/ DESTINATION share/icons/hicolor)
install(FILES ${QUILLABODE_GENERATED}/${QUILLABODE_APP_IDENTIFIER}.metainfo.xml DESTINATION share/metainfo)
# The copyright file, and the change log in Debian's form, which Debian's tools expect beside it.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION share/doc/quillabode)
set(CPACK_PACKAGE_CONTACT "Quillabode maintainers <maintainers@quillabode.invalid>")
string(TIMESTAMP QUILLABODE_CHANGELOG_DATE "%a, %d %b %Y 00:00:00 +0000" UTC)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${QUILLABODE_GENERATED}/changelog @ONLY)
add_custom_command(OUTPUT ${QUILLABODE_GENERATED}/changelog.gz
  COMMAND gzip -9nc ${QUILLABODE_GENERATED}/changelog > ${QUILLABODE_GENERATED}/changelog.gz
  DEPENDS ${QUILLABODE_GENERATED}/changelog)
add_custom_target(quillabode-changelog ALL DEPENDS ${QUILLABODE_GENERATED}/changelog.gz)
add_dependencies(quillabode quillabode-changelog)
install(FILES ${QUILLABODE_GENERATED}/changelog.gz DESTINATION share/doc/quillabode)
# The menu entry names the program by its full installed path, which is known only when installing (the
# prefix may be given to `cmake --install`), so it is written then.
install(CODE "set(QUILLABODE_DESKTOP_TEMPLATE \"${PROJECT_SOURCE_DIR}/packaging/quillabode.desktop.in\")
  set(QUILLABODE_APP_IDENTIFIER \"${QUILLABODE_APP_IDENTIFIER}\")
  set(QUILLABODE_GENERATED \"${QUILLABODE_GENERATED}\")")
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/InstallDesktopEntry.cmake)
