# The window's CPU beside a bare SDL program, both in one Xvfb: a script that
# scripts/run-benchmarks runs as bench_window, and the bare program it sets
# beside the game.
add_executable(window_bare ${CMAKE_CURRENT_LIST_DIR}/window_bare.cpp)
target_link_libraries(window_bare PRIVATE PkgConfig::SDL2)
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/bin/bench_window
  CONTENT "#!/bin/sh\nexec python3 ${CMAKE_CURRENT_LIST_DIR}/window_cpu.py ${CMAKE_BINARY_DIR}/bin \"$@\"\n"
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The window's one-pass conversion and scaling beside SDL's blitter.
beatwick_add_bench(bench_window_scale ${CMAKE_CURRENT_LIST_DIR}/window_scale.cpp)
target_link_libraries(bench_window_scale PRIVATE device_internals)
