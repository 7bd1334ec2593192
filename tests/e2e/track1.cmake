# The whole of track1 autoplayed by the real program, headless: a perfect run
# and a flawed one, and a perfect run of a track of our own given with
# --tracks to the installed program, checked against a count of the rules.
foreach(run perfect flawed own)
  add_test(NAME E2E.Track1AutoplayedEndToEnd_${run}
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/track1_autoplay.py ${CMAKE_BINARY_DIR}/bin ${run})
  set_tests_properties(E2E.Track1AutoplayedEndToEnd_${run} PROPERTIES LABELS e2e TIMEOUT 240
                       ENVIRONMENT XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-config)
endforeach()
