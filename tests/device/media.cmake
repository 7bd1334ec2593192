# Tests of the device's media graph, decoded streams, mixer, sounds and volume.

beatwick_add_test(NAME device_media_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/media_graph_test.cpp ${CMAKE_CURRENT_LIST_DIR}/media_sound_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/media_stream_test.cpp ${CMAKE_CURRENT_LIST_DIR}/media_offset_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/media_stream_prepare_test.cpp
  LIBS device_internals
  LABELS device)

# A small device program that plays a file to its end; the disk-audio test
# runs it on the SDL backend with SDL's disk audio driver.
add_executable(media_play_file $<TARGET_OBJECTS:device_entry> ${CMAKE_CURRENT_LIST_DIR}/programs_media/play_file.cpp)
target_link_libraries(media_play_file PRIVATE device)

beatwick_add_test(NAME device_media_output_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/media_output_test.cpp
  LIBS device
  LABELS device e2e)
add_dependencies(device_media_output_tests media_play_file)
