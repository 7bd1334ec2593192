# beatwick-calibrate: the audio offset from a recorded run. It follows the
# replay with the game's own geometry and chart reader and reads and writes
# the device's replay and config files with the device's own code.
file(GLOB BEATWICK_CALIBRATE_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/calibrate/*.cpp)
add_executable(beatwick-calibrate ${BEATWICK_CALIBRATE_SOURCES})
target_include_directories(beatwick-calibrate PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${PROJECT_SOURCE_DIR}/device/src)
target_link_libraries(beatwick-calibrate PRIVATE beatwick_game device)

