# The game's frame and a touch no note answers, with a short and a very long chart.
beatwick_add_bench(bench_game_note_pass ${CMAKE_CURRENT_LIST_DIR}/game_note_pass.cpp)
target_link_libraries(bench_game_note_pass PRIVATE beatwick_game)
target_include_directories(bench_game_note_pass PRIVATE ${PROJECT_SOURCE_DIR}/tests)
