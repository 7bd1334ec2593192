# Tests of the device's graphics: DirectDraw surfaces and the blitter, GDI
# contexts and text, picture decoding and the Imaging API.
beatwick_add_test(NAME device_graphics_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/graphics_ddraw_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/graphics_gdi_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/graphics_images_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/graphics_frame_rows_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/graphics_kept_stretch_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/graphics_changed_rows_test.cpp
  # The row kernels are compared with their portable versions directly.
  LIBS device_internals
  LABELS device)
