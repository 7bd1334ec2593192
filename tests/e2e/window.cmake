# The real game in a real window: the built program on the SDL backend in a
# test's own Xvfb, read back with xwd (needs Xlib for the close request).
pkg_check_modules(X11 IMPORTED_TARGET x11)
if(X11_FOUND)
  beatwick_add_test(NAME window_e2e
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/window_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/window_xlib.cpp
      ${PROJECT_SOURCE_DIR}/tests/support/x_server.cpp
    LIBS PkgConfig::SDL2 PkgConfig::X11
    LABELS x11 e2e)
  add_dependencies(window_e2e beatwick kelvara device beatwick_assets)
endif()
