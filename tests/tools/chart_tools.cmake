# beatwick-chart, the chart authors' program, run as its users run it.
set(CHART_TOOLS_PYTHON /usr/bin/python3)  # the one with numpy and Pillow
function(chart_tool_test name script)
  add_test(NAME ${name}
           COMMAND ${CHART_TOOLS_PYTHON} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${script} $<TARGET_FILE:beatwick-chart> ${ARGN})
  set_tests_properties(${name} PROPERTIES LABELS tools TIMEOUT 120 ENVIRONMENT PYTHONDONTWRITEBYTECODE=1)
endfunction()
chart_tool_test(ChartCheck.DiagnosticsAndExitStatusOfEveryTrap chart_check_test.py)
chart_tool_test(ChartInfo.CountsLengthDensestStretchAndTempo chart_info_test.py)
# make on songs the test makes with ffmpeg, each played by autoplay in the real program.
foreach(song click change clip same-tick silence)
  chart_tool_test(ChartMake.TrackFromASong_${song} chart_make_test.py ${song})
  set_tests_properties(ChartMake.TrackFromASong_${song} PROPERTIES LABELS "tools;e2e")
endforeach()
chart_tool_test(ChartDraw.NotesInTheirLanesAtTheirMoments chart_draw_test.py)
