# beatwick-calibrate on runs of the real program recorded headless.
add_test(NAME Calibrate.MeanSpreadAndOffsetOfARecordedRun
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/calibrate_test.py $<TARGET_FILE:beatwick-calibrate>)
set_tests_properties(Calibrate.MeanSpreadAndOffsetOfARecordedRun PROPERTIES
  LABELS "tools;e2e" TIMEOUT 120 ENVIRONMENT PYTHONDONTWRITEBYTECODE=1)
