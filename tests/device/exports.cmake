# libdevice.so's exports against the list of the platform calls and the
# device's own interface.
beatwick_add_test(NAME device_exports_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/exports_test.cpp
  LABELS device)
target_compile_definitions(device_exports_test PRIVATE DEVICE_LIBRARY="$<TARGET_FILE:device>")
add_dependencies(device_exports_test device)
