# The chart reader, and the chart checker on what it read, under libFuzzer.
beatwick_add_fuzzer(NAME fuzz_chart
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/chart_fuzz.cpp ${PROJECT_SOURCE_DIR}/game/chart.cpp
          ${PROJECT_SOURCE_DIR}/tools/beatwick_chart/check.cpp
          ${PROJECT_SOURCE_DIR}/tools/beatwick_chart/chart_notes.cpp
          ${PROJECT_SOURCE_DIR}/tools/beatwick_chart/diagnostic.cpp)
target_include_directories(fuzz_chart PRIVATE ${PROJECT_SOURCE_DIR}/game ${PROJECT_SOURCE_DIR}/tools/beatwick_chart)
