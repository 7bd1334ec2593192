# The device's readers of its own files under libFuzzer: the registry, the
# volume and other processes' window listings.
foreach(reader registry volume windows)
  beatwick_add_fuzzer(NAME fuzz_${reader}
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/${reader}_fuzz.cpp
    LIBS device_internals)
endforeach()
