# The Debian package of the desktop program (`cpack -G DEB` in the build
# folder, or scripts/package): the `tobrin` executable and its web module,
# its desktop entry, the icon in the hicolor theme (with a symbolic one for the tray), the
# AppStream metadata, the manual page, the copyright and the changelog.
# Every name that carries the program's identifier follows TOBRIN_APP_ID, so
# a development build's package holds app.tobrin.desktop.Devel files.
include(GNUInstallDirs)

# The date of the release the project version names, for the metadata.
set(TOBRIN_RELEASE_DATE "2026-12-15")
set(TOBRIN_MAINTAINER "Tobrin Desktop developers <desktop@tobrin.app>" CACHE STRING
    "Maintainer of the Debian package, name and address")
set(TOBRIN_HOMEPAGE "${TOBRIN_APP_ORIGIN}" CACHE STRING "The project's homepage (AppStream url)")
set(TOBRIN_SCREENSHOTS_URL "${TOBRIN_HOMEPAGE}/desktop/images" CACHE STRING
    "Where docs/images/*.png are published, for the AppStream screenshots")
if(TOBRIN_DEVELOPMENT_BUILD)
  set(TOBRIN_DESKTOP_NAME "Tobrin (development build)")
  # Sorts below the release of the same number, which replaces it.
  set(TOBRIN_PACKAGE_VERSION "${PROJECT_VERSION}~dev")
else()
  set(TOBRIN_DESKTOP_NAME "Tobrin")
  set(TOBRIN_PACKAGE_VERSION "${PROJECT_VERSION}")
endif()

set(_data ${CMAKE_SOURCE_DIR}/data)
set(_generated ${CMAKE_BINARY_DIR}/data)
set(_icon_name ${TOBRIN_APP_ID})
set(_icon_svg ${_data}/icons/tobrin.svg)
set(_doc ${CMAKE_INSTALL_DATADIR}/doc/tobrin)

install(TARGETS tobrin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The web module (WebKitGTK) in the package's private library folder, where
# the program looks for it relative to its own path; a library is not
# executable.
install(TARGETS tobrin_web LIBRARY DESTINATION ${TOBRIN_WEB_MODULE_INSTALL_DIR}
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
configure_file(${_data}/tobrin.desktop.in ${_generated}/${TOBRIN_APP_ID}.desktop @ONLY)
install(FILES ${_generated}/${TOBRIN_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${_data}/tobrin.metainfo.xml.in ${_generated}/${TOBRIN_APP_ID}.metainfo.xml @ONLY)
install(FILES ${_generated}/${TOBRIN_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${_icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${_icon_name}.svg)
install(FILES ${_data}/icons/tobrin-symbolic.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/symbolic/apps
        RENAME ${_icon_name}-symbolic.svg)
install(FILES ${_data}/copyright DESTINATION ${_doc})

# Compressed as Debian wants them: gzip -9, no name or time stamp inside.
find_program(TOBRIN_GZIP gzip REQUIRED)
configure_file(${_data}/changelog.in ${_generated}/changelog @ONLY)
set(_gzipped ${_generated}/changelog.gz ${_generated}/tobrin.1.gz)
add_custom_command(OUTPUT ${_generated}/changelog.gz
                   COMMAND ${TOBRIN_GZIP} -9nc ${_generated}/changelog > ${_generated}/changelog.gz
                   DEPENDS ${_generated}/changelog ${_data}/changelog.in)
add_custom_command(OUTPUT ${_generated}/tobrin.1.gz
                   COMMAND ${TOBRIN_GZIP} -9nc ${_data}/tobrin.1 > ${_generated}/tobrin.1.gz
                   DEPENDS ${_data}/tobrin.1)
install(FILES ${_generated}/changelog.gz DESTINATION ${_doc})
install(FILES ${_generated}/tobrin.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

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
  add_custom_target(tobrin_icons ALL DEPENDS ${_icon_pngs} ${_gzipped})
else()
  # Only the package needs the bitmaps: say what is missing when it is built.
  add_custom_target(tobrin_icons DEPENDS ${_gzipped} COMMAND ${CMAKE_COMMAND} -E echo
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
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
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
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TOBRIN_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_VERSION "${TOBRIN_PACKAGE_VERSION}")
if(NOT TOBRIN_DEVELOPMENT_BUILD)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${TOBRIN_HOMEPAGE})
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
