# Reading other applications' selections on Linux: AT-SPI2 over D-Bus, X11 selections
# with XFixes and XTest, and the services entry on the session bus.
pkg_check_modules(TOBRIN_CAPTURE_DEPS REQUIRED IMPORTED_TARGET gio-2.0 x11 xfixes xtst)
target_sources(tobrin_platform_linux PRIVATE
  atspi_bus.cc
  atspi_reader.cc
  clipboard_copier_linux.cc
  services_dbus.cc
  terminal_windows.cc
  workspace_linux.cc
  x11_active_window.cc
  x11_clipboard_owner.cc
  x11_copy_keyboard.cc
  x11_display.cc
  x11_pasteboard.cc
  x11_selection_reader.cc)
target_link_libraries(tobrin_platform_linux PUBLIC PkgConfig::TOBRIN_CAPTURE_DEPS)
