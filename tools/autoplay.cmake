# autoplay: writes the device input script that plays a chart perfectly
# (the end-to-end tests and `make demo` use it).
add_executable(autoplay ${CMAKE_CURRENT_LIST_DIR}/autoplay.cpp)
target_link_libraries(autoplay PRIVATE beatwick_game)
