# Tests of the device core: window manager and messages, options, clock,
# input scripts, trace and faults, COM, files and the formatter, and the
# cross-process and real-window checks that run the small probe program.
add_executable(window_probe $<TARGET_OBJECTS:device_entry> ${CMAKE_CURRENT_LIST_DIR}/programs/window_probe.cpp)
target_link_libraries(window_probe PRIVATE device)

beatwick_add_test(NAME core_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/core_window_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/core_clock_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/core_options_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/core_config_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/core_trace_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/core_replay_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/core_files_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/core_layers_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/core_com_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/core_instance_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/core_sdl_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/core_frame_scaler_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/core_message_box_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/core_nonregular_files_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/core_run_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/core_png_test.cpp
  # The tests reach the device's internals (clock, screen, parsers) directly.
  LIBS device_internals
  LABELS device)
add_dependencies(core_tests window_probe)

# Xlib tells the tests when the server maps a window.
pkg_check_modules(X11 IMPORTED_TARGET x11)
if(X11_FOUND)
  beatwick_add_test(NAME core_x11_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_x11_test.cpp ${PROJECT_SOURCE_DIR}/tests/support/x_server.cpp
    LIBS PkgConfig::SDL2 PkgConfig::X11
    LABELS x11)
  add_dependencies(core_x11_tests window_probe)
endif()
