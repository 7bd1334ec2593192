# The committed assets against a fresh run of tools/make-assets.
set(ASSETS_PYTHON /usr/bin/python3)  # the one with Pillow and numpy
foreach(half pictures music)
  add_test(NAME Assets.FreshRunReproduces_${half}
           COMMAND ${ASSETS_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/reproduce_assets.py ${PROJECT_SOURCE_DIR} ${half})
  set_tests_properties(Assets.FreshRunReproduces_${half} PROPERTIES LABELS assets TIMEOUT 240 ENVIRONMENT PYTHONDONTWRITEBYTECODE=1)
endforeach()
add_test(NAME Assets.Track1SoundsOnItsChartsTimes
         COMMAND ${ASSETS_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/reproduce_assets.py ${PROJECT_SOURCE_DIR} timing)
set_tests_properties(Assets.Track1SoundsOnItsChartsTimes PROPERTIES LABELS assets TIMEOUT 120 ENVIRONMENT PYTHONDONTWRITEBYTECODE=1)

# The autoplay tool on small fixture charts.
function(autoplay_test name case)
  add_test(NAME ${name}
           COMMAND ${ASSETS_PYTHON} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/autoplay_test.py $<TARGET_FILE:autoplay>
                   ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/fixtures ${case})
  set_tests_properties(${name} PROPERTIES LABELS assets TIMEOUT 60)
endfunction()
autoplay_test(Autoplay.TapsEachKindMidZoneOnEveryScreen taps)
autoplay_test(Autoplay.RefusesBadChartsAndOptions refusals)

# The committed track1 chart read by the game's own reader, against its music.
add_test(NAME Assets.Track1ChartReadsCleanlyAndSitsOnTheBeat
         COMMAND ${ASSETS_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/track1_chart.py $<TARGET_FILE:autoplay> ${PROJECT_SOURCE_DIR})
set_tests_properties(Assets.Track1ChartReadsCleanlyAndSitsOnTheBeat PROPERTIES LABELS assets TIMEOUT 60
                     ENVIRONMENT PYTHONDONTWRITEBYTECODE=1)
autoplay_test(Autoplay.TapsNotesOfOneTickAMillisecondApart same-tick)
