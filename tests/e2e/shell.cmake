# The shell end to end: the real beatwick program, headless, from a private
# copy of its folder per test.
beatwick_add_test(NAME shell_e2e_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell_e2e_test.cpp ${CMAKE_CURRENT_LIST_DIR}/shell_run.cpp
          ${CMAKE_CURRENT_LIST_DIR}/app_folder.cpp
  LIBS PkgConfig::SDL2
  LABELS e2e)
add_dependencies(shell_e2e_test beatwick kelvara device beatwick_assets)
