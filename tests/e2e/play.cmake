# Gameplay end to end: the real program, headless, with our own charts.
beatwick_add_test(NAME play_e2e
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/play_test.cpp ${CMAKE_CURRENT_LIST_DIR}/app_folder.cpp
  LIBS PkgConfig::SDL2
  LABELS e2e)
add_dependencies(play_e2e beatwick kelvara device beatwick_assets)
