# The --input script parser under libFuzzer.
beatwick_add_fuzzer(NAME fuzz_input
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/input_fuzz.cpp
  LIBS device_internals)
