# Kelvara's media and utility families: music graph, sounds, volume, LED,
# logger and diagnostics, calendar, ordering and geometry.
beatwick_add_test(NAME utility_calendar_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/utility_calendar_test.cpp
  LIBS kelvara device)
