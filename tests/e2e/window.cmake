# The real game in a real window: the built program on the SDL backend in a
# test's own Xvfb, read back with xwd (needs Xlib for the close request).
pkg_check_modules(X11 IMPORTED_TARGET x11)
if(X11_FOUND)
  beatwick_add_test(NAME window_e2e
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/window_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/window_capture.cpp
      ${CMAKE_CURRENT_LIST_DIR}/window_xlib.cpp
    LIBS PkgConfig::SDL2 PkgConfig::X11
    LABELS x11)
  add_dependencies(window_e2e beatwick kelvara device beatwick_assets)
  # Both labels, set once the cases are discovered: a list of labels does not
  # survive the discovery's own property list. Runs after the discovery's
  # include file, which names the cases in window_e2e_TESTS.
  set(labels_script ${CMAKE_CURRENT_BINARY_DIR}/window_e2e_labels.cmake)
  file(WRITE ${labels_script}
    "foreach(test IN LISTS window_e2e_TESTS)\n"
    "  set_tests_properties(\${test} PROPERTIES LABELS \"x11;e2e\")\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_script})
endif()
