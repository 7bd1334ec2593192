# Kelvara's media and utility families: music graph, sounds, volume, LED,
# logger and diagnostics, calendar, ordering and geometry.
beatwick_add_test(NAME kelvara_calendar_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/utility_calendar_test.cpp
  LIBS kelvara device
  LABELS framework)
beatwick_add_test(NAME kelvara_music_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/media_music_test.cpp
  LIBS kelvara device
  LABELS framework)
beatwick_add_test(NAME kelvara_sound_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/media_sound_test.cpp
  LIBS kelvara device
  LABELS framework)

# Writes down the arguments it was started with, for run's tests.
add_executable(kelvara_print_args ${CMAKE_CURRENT_LIST_DIR}/programs_media/print_args.cpp)
beatwick_add_test(NAME kelvara_diagnostics_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/utility_diagnostics_test.cpp
  LIBS kelvara device
  LABELS framework)
add_dependencies(kelvara_diagnostics_test kelvara_print_args)
