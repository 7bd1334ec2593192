# Tests of the device's graphics: DirectDraw surfaces and the blitter, GDI
# contexts and text, picture decoding and the Imaging API.
beatwick_add_test(NAME device_graphics_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/graphics_ddraw_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/graphics_gdi_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/graphics_images_test.cpp
  LIBS device
  LABELS device)
# The row kernels are compared with their portable versions directly.
target_include_directories(device_graphics_tests PRIVATE ${PROJECT_SOURCE_DIR}/device/src ${PROJECT_SOURCE_DIR}/device)
