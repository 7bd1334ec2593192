# Tests of the device's registry and state files, LEDs, shell execution, dates and contacts.
beatwick_add_test(NAME device_system_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/system_registry_test.cpp ${CMAKE_CURRENT_LIST_DIR}/system_led_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/system_shell_test.cpp ${CMAKE_CURRENT_LIST_DIR}/system_dates_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/system_state_file_test.cpp
  LIBS device_internals
  LABELS device)

# Writes the arguments it was started with to a file, for the shell test.
add_executable(system_echo_args ${CMAKE_CURRENT_LIST_DIR}/programs_media/echo_args.cpp)
add_dependencies(device_system_tests system_echo_args)
