# One copy per device home: the real beatwick program started many times at
# once, and started on a device home it cannot write.
beatwick_add_test(NAME instance_e2e
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/instance_test.cpp
  LABELS e2e)
add_dependencies(instance_e2e beatwick kelvara device beatwick_assets)
