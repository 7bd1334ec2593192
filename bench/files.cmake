# Opening a file through the device's layers, by its exact name and by
# another case, against fopen of the host path.
beatwick_add_bench(bench_files ${CMAKE_CURRENT_LIST_DIR}/files_layers.cpp)
target_link_libraries(bench_files PRIVATE device)
