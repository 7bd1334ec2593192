# beatwick-chart: the chart authors' program (check, info, make, draw). It
# reads charts with the game's own reader and needs nothing of the device:
# FFmpeg decodes and encodes songs, aubio finds their beats and onsets, and
# SDL2_image writes the pictures.
pkg_check_modules(AUBIO REQUIRED IMPORTED_TARGET aubio)
file(GLOB BEATWICK_CHART_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/beatwick_chart/*.cpp)
add_executable(beatwick-chart ${BEATWICK_CHART_SOURCES} ${PROJECT_SOURCE_DIR}/game/chart.cpp)
target_include_directories(beatwick-chart PRIVATE ${PROJECT_SOURCE_DIR}/game)
target_link_libraries(beatwick-chart PRIVATE PkgConfig::FFMPEG PkgConfig::AUBIO PkgConfig::SDL2)

include(GNUInstallDirs)
install(TARGETS beatwick-chart RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
