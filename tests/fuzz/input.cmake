# The --input script parser under libFuzzer.
beatwick_add_fuzzer(NAME fuzz_input
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/input_fuzz.cpp
  LIBS device)
target_include_directories(fuzz_input PRIVATE ${PROJECT_SOURCE_DIR}/device/src ${PROJECT_SOURCE_DIR}/device)
