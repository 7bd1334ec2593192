# The committed assets against a fresh run of tools/make-assets.
set(ASSETS_PYTHON /usr/bin/python3)  # the one with Pillow and numpy
foreach(half pictures music)
  add_test(NAME Assets.FreshRunReproduces_${half}
           COMMAND ${ASSETS_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/reproduce_assets.py ${PROJECT_SOURCE_DIR} ${half})
  set_tests_properties(Assets.FreshRunReproduces_${half} PROPERTIES LABELS assets TIMEOUT 240)
endforeach()
