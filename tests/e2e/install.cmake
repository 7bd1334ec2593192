# The installed game: a staged `cmake --install` of this build, checked and run.
set(INSTALL_TEST_PYTHON /usr/bin/python3)
function(install_test name case)
  add_test(NAME ${name}
           COMMAND ${INSTALL_TEST_PYTHON} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/install_test.py ${CMAKE_BINARY_DIR}
                   ${PROJECT_SOURCE_DIR} ${PROJECT_VERSION} ${case})
  set_tests_properties(${name} PROPERTIES LABELS "e2e;install" TIMEOUT 120
                       ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1;XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-config")
endfunction()
install_test(Install.TreeHoldsEverythingAndNamesNoBuildPath tree)
install_test(Install.DesktopEntryMetainfoAndManualPass desktop)
install_test(Install.DebDependsOnTheLibrariesItLinks package)
install_test(Install.ProgramPlaysFromTheTreeForAUserWhoMayWriteNoneOfIt play)
