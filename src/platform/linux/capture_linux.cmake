# Reading other applications' selections on Linux: AT-SPI2 over D-Bus, X11 selections
# with XFixes and XTest, and the services entry on the session bus.
pkg_check_modules(TOBRIN_CAPTURE_DEPS REQUIRED IMPORTED_TARGET gio-2.0 x11 xfixes xtst)
target_sources(tobrin_platform_linux PRIVATE
  atspi_bus.cc
  atspi_reader.cc
  clipboard_desktop_linux.cc
  services_dbus.cc
  terminal_windows.cc
  workspace_linux.cc
  active_window_x11.cc
  clipboard_owner_x11.cc
  copy_keyboard_x11.cc
  display_x11.cc
  pasteboard_x11.cc
  selection_reader_x11.cc)
target_link_libraries(tobrin_platform_linux PUBLIC PkgConfig::TOBRIN_CAPTURE_DEPS)

# The clipboard path in a Wayland session: data-control for the clipboard,
# a virtual keyboard for the copy keystroke, foreign toplevels for the
# activated window's application.
pkg_check_modules(TOBRIN_WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client xkbcommon)
find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)
set(tobrin_wayland_generated ${CMAKE_CURRENT_BINARY_DIR}/wayland_generated)
set(tobrin_wayland_protocol_code)
foreach(protocol wlr-data-control-unstable-v1 virtual-keyboard-unstable-v1
                 wlr-foreign-toplevel-management-unstable-v1)
  set(xml ${CMAKE_CURRENT_SOURCE_DIR}/protocols/${protocol}.xml)
  add_custom_command(
    OUTPUT ${tobrin_wayland_generated}/${protocol}-client-protocol.h
           ${tobrin_wayland_generated}/${protocol}-protocol.c
    COMMAND ${CMAKE_COMMAND} -E make_directory ${tobrin_wayland_generated}
    COMMAND ${WAYLAND_SCANNER} client-header ${xml}
            ${tobrin_wayland_generated}/${protocol}-client-protocol.h
    COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${tobrin_wayland_generated}/${protocol}-protocol.c
    DEPENDS ${xml})
  list(APPEND tobrin_wayland_protocol_code ${tobrin_wayland_generated}/${protocol}-protocol.c)
endforeach()
# Generated C: the project's C++ warning flags do not apply to it.
add_library(tobrin_wayland_protocols OBJECT ${tobrin_wayland_protocol_code})
target_link_libraries(tobrin_wayland_protocols PRIVATE PkgConfig::TOBRIN_WAYLAND_CLIENT)
set_target_properties(tobrin_wayland_protocols PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_sources(tobrin_platform_linux PRIVATE
  $<TARGET_OBJECTS:tobrin_wayland_protocols>
  clipboard_desktop_wayland.cc
  copy_chord_wayland.cc
  copy_keyboard_wayland.cc
  pasteboard_wayland.cc
  compositor_link_wayland.cc)
# Generated headers: included as system headers, so checks skip them.
target_include_directories(tobrin_platform_linux SYSTEM PRIVATE ${tobrin_wayland_generated})
target_link_libraries(tobrin_platform_linux PUBLIC PkgConfig::TOBRIN_WAYLAND_CLIENT)
