# The shell: geometry and layout tables on their own, and the Game's state
# machine, construction, teardown and focus paths against a headless device.
beatwick_add_test(NAME shell_geometry_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell_geometry_test.cpp
  LIBS beatwick_game
  LABELS game)
beatwick_add_test(NAME shell_game_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell_game_test.cpp
  LIBS beatwick_game
  LABELS game)
