# Recording a run and replaying it: the real program, headless.
beatwick_add_test(NAME replay_e2e
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/replay_test.cpp ${CMAKE_CURRENT_LIST_DIR}/app_folder.cpp
  LIBS PkgConfig::SDL2
  LABELS e2e)
add_dependencies(replay_e2e beatwick kelvara device beatwick_assets)
