# Music decoding (the device's audio stream from probe to mix) under libFuzzer.
beatwick_add_fuzzer(NAME fuzz_audio
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/audio_fuzz.cpp
  LIBS device_internals)
