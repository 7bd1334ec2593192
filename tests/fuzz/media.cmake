# Music decoding (the device's audio stream from probe to mix) under libFuzzer.
beatwick_add_fuzzer(NAME fuzz_audio
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/audio_fuzz.cpp
  LIBS device)
target_include_directories(fuzz_audio PRIVATE ${PROJECT_SOURCE_DIR}/device/src ${PROJECT_SOURCE_DIR}/device)
