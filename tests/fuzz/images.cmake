# Picture decoding (the .bmp and .jpg reader behind SHLoadImageFile and the
# Imaging API) under libFuzzer.
beatwick_add_fuzzer(NAME fuzz_images
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/images_fuzz.cpp
  LIBS device_internals)
