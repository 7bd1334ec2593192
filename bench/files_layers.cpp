// What the device's file system costs an open: a file found in the lowest
// layer (the program's folder) below storage and two mounts, by its exact
// name and by a name that differs in case (the folder is listed then), set
// against fopen of the host path itself.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <device/files.h>
#include <device/testing.h>

namespace {

namespace fs = std::filesystem;

// A headless device whose program folder holds graphics/ of 200 files
// beside startmenu.jpg, under storage and two mounts that hold none of them.
class Layered {
 public:
  Layered() : home_(makeHome()), session_(options(home_)) {
    program_ = home_ / "program";
    fs::create_directories(program_ / "graphics");
    for (int i = 0; i < 200; ++i)
      std::ofstream(program_ / "graphics" / ("picture" + std::to_string(i) + ".bmp"));
    std::ofstream(program_ / "graphics/startmenu.jpg") << "jpeg";
    device::testing::setProgramFile((program_ / "beatwick").string());
    fs::create_directories(home_ / "storage/Program Files/beatwick");
    std::ofstream(home_ / "storage/Program Files/beatwick/log.txt");
  }
  ~Layered() { fs::remove_all(home_); }
  fs::path host() const { return program_ / "graphics/startmenu.jpg"; }

 private:
  // What a run has in its mounts: a chart and its music.
  static fs::path makeHome() {
    char folder[] = "/tmp/beatwick-bench-XXXXXX";
    fs::path home = mkdtemp(folder) ? folder : "/nonexistent";
    for (const char* mount : {"mount", "tracks"}) {
      fs::create_directories(home / mount);
      std::ofstream(home / mount / "track1.txt");
      std::ofstream(home / mount / "track1.aac");
    }
    return home;
  }
  static device::Options options(const fs::path& home) {
    device::Options o = device::testing::Session::headlessOptions();
    o.deviceHome = home.string();
    o.mounts = {{"\\Program Files\\beatwick", (home / "mount").string(), false},
                {"tracks", (home / "tracks").string(), true}};
    return o;
  }
  fs::path home_;
  device::testing::Session session_;
  fs::path program_;
};

void openAndClose(benchmark::State& state, const wchar_t* path) {
  Layered device;
  for (auto _ : state) {
    FILE* f = _wfopen(path, L"rb");
    if (!f) state.SkipWithError("not found");
    benchmark::DoNotOptimize(f);
    std::fclose(f);
  }
}

void BM_OpenThroughLayersExactName(benchmark::State& state) {
  openAndClose(state, L"\\Program Files\\beatwick\\\\graphics\\startmenu.jpg");
}
BENCHMARK(BM_OpenThroughLayersExactName);

void BM_OpenThroughLayersOtherCase(benchmark::State& state) {
  openAndClose(state, L"\\Program Files\\beatwick\\\\Graphics\\StartMenu.JPG");
}
BENCHMARK(BM_OpenThroughLayersOtherCase);

void BM_OpenHostPathDirectly(benchmark::State& state) {
  Layered device;
  const std::string path = device.host().string();
  for (auto _ : state) {
    FILE* f = std::fopen(path.c_str(), "rb");
    benchmark::DoNotOptimize(f);
    std::fclose(f);
  }
}
BENCHMARK(BM_OpenHostPathDirectly);

}  // namespace

BENCHMARK_MAIN();
