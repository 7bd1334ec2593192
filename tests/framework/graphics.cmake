# Kelvara's graphics families, through the headless device and its trace, and
# the library's list of exports.
file(GLOB KELVARA_GRAPHICS_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/graphics_*_test.cpp)
beatwick_add_test(NAME kelvara_graphics_test
  SOURCES ${KELVARA_GRAPHICS_TESTS}
  LIBS kelvara device
  LABELS framework)

beatwick_add_test(NAME kelvara_exports_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/exports_test.cpp
  LABELS framework)
target_compile_definitions(kelvara_exports_test PRIVATE KELVARA_LIBRARY="$<TARGET_FILE:kelvara>")
add_dependencies(kelvara_exports_test kelvara)
