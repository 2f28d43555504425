# The Debian package of the desktop program (`cpack -G DEB` in the build
# folder, or scripts/package): the `tobrin` executable, its desktop entry,
# the icon in the hicolor theme and the AppStream metadata.
include(GNUInstallDirs)

# The date of the release the project version names, for the metadata.
set(TOBRIN_RELEASE_DATE "2026-12-15")

set(_data ${CMAKE_SOURCE_DIR}/data)
set(_generated ${CMAKE_BINARY_DIR}/data)
set(_icon_name app.tobrin.desktop)
set(_icon_svg ${_data}/icons/${_icon_name}.svg)

install(TARGETS tobrin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${_data}/app.tobrin.desktop.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${_data}/app.tobrin.desktop.metainfo.xml.in
               ${_generated}/app.tobrin.desktop.metainfo.xml @ONLY)
install(FILES ${_generated}/app.tobrin.desktop.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${_icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The bitmap sizes are drawn from the one SVG at build time.
find_program(TOBRIN_RSVG_CONVERT rsvg-convert)
set(_icon_pngs)
foreach(_size 16 24 32 48 64 128 256)
  set(_png ${_generated}/icons/${_size}x${_size}/${_icon_name}.png)
  if(TOBRIN_RSVG_CONVERT)
    add_custom_command(OUTPUT ${_png}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${_generated}/icons/${_size}x${_size}
                       COMMAND ${TOBRIN_RSVG_CONVERT} --width ${_size} --height ${_size}
                               --keep-aspect-ratio --output ${_png} ${_icon_svg}
                       DEPENDS ${_icon_svg}
                       COMMENT "Drawing the ${_size} px icon" VERBATIM)
  endif()
  list(APPEND _icon_pngs ${_png})
  install(FILES ${_png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps)
endforeach()
if(TOBRIN_RSVG_CONVERT)
  add_custom_target(tobrin_icons ALL DEPENDS ${_icon_pngs})
else()
  # Only the package needs the bitmaps: say what is missing when it is built.
  add_custom_target(tobrin_icons COMMAND ${CMAKE_COMMAND} -E echo
                                         "rsvg-convert not found: install librsvg2-bin (scripts/setup)"
                    COMMAND ${CMAKE_COMMAND} -E false)
endif()

# cpack installs only what scripts/package built (the program and its icons),
# not every test and benchmark of the build folder.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tobrin)
set(CPACK_PACKAGE_VENDOR "Tobrin Desktop developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "add the word you select in any app to your Tobrin notebook")
# Lines of at most 80 characters, as the control file wants them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
       "The desktop companion of the Tobrin vocabulary-notebook service. Select a"
       "word in any application and press the shortcut (Ctrl+Shift+L by default):"
       "a card opens next to the selection with the word's meaning, and Enter adds"
       "the word to one of your notebooks, with the sentence you saw it in and a"
       "note naming the application it came from.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tobrin Desktop developers")
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(TOBRIN_DEVELOPMENT_BUILD)
  # Sorts below the release of the same number, which replaces it.
  set(CPACK_DEBIAN_PACKAGE_VERSION "${PROJECT_VERSION}~dev")
else()
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${TOBRIN_APP_ORIGIN})
endif()
# Libraries come from dpkg-shlibdeps; these are the programs and services the
# program reaches at run time: the AT-SPI bus (reading the selection),
# xdg-open (the browser), a Secret Service (the signed-in session).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "at-spi2-core, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | keepassxc")
# The program ships stripped; its debug information goes to a separate
# tobrin-dbgsym .ddeb beside the package.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)

include(CPack)
