# Gameplay: the chart reader on its own, and the note, judging, score and
# playfield tests against a headless device.
beatwick_add_test(NAME chart_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/chart_test.cpp ${PROJECT_SOURCE_DIR}/game/chart.cpp
  LABELS game)
target_include_directories(chart_test PRIVATE ${PROJECT_SOURCE_DIR}/game)

foreach(unit chart_load notes note_list judge score playfield)
  beatwick_add_test(NAME ${unit}_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/${unit}_test.cpp
    LIBS beatwick_game
    LABELS game)
endforeach()
