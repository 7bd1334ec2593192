# The real beatwick program on a device home whose disk is full: a small
# file system of its own, mounted in a private mount namespace (root only).
beatwick_add_test(NAME full_home_e2e
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/full_home_test.cpp
  LABELS e2e)
add_dependencies(full_home_e2e beatwick kelvara device beatwick_assets)
