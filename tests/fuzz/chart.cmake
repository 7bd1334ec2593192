# The chart reader under libFuzzer.
beatwick_add_fuzzer(NAME fuzz_chart
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/chart_fuzz.cpp ${PROJECT_SOURCE_DIR}/game/chart.cpp)
target_include_directories(fuzz_chart PRIVATE ${PROJECT_SOURCE_DIR}/game)
