// What recording a run (--record) costs a frame: a frame of the game's kind
// (the background, a dozen note heads, the clock, a poll of the queue, the
// flip) on a headless device, without and with a recording written. The
// difference between the two is the recording's share of the frame.
#include <unistd.h>

#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>
#include <device/testing.h>
#include <device/window.h>
#include <kelvara.h>

namespace {

std::wstring asset(const char* name) {
  std::string path = std::string(KELVARA_ASSETS) + "/" + name;
  return std::wstring(path.begin(), path.end());
}

class Frame : public benchmark::Fixture {
 public:
  void SetUp(benchmark::State& state) override {
    device::Options options = device::testing::Session::headlessOptions();
    replay =
        std::filesystem::temp_directory_path() / ("beatwick-bench-" + std::to_string(getpid()) + ".replay");
    if (state.range(0)) options.recordFile = replay;
    session = new device::testing::Session(options);
    DirectDrawInit(nullptr);
    background = new DDImage(asset("background.jpg").c_str());
    note = new DDImage(asset("leftnote.bmp").c_str());
  }

  void TearDown(benchmark::State& state) override {
    delete note;
    delete background;
    DirectDrawDeInit();
    delete session;
    if (state.range(0))
      state.counters["replay_bytes_per_frame"] =
          double(std::filesystem::file_size(replay)) / double(state.iterations());
    std::filesystem::remove(replay);
  }

  device::testing::Session* session = nullptr;
  std::string replay;
  DDImage* background = nullptr;
  DDImage* note = nullptr;
};

BENCHMARK_DEFINE_F(Frame, GameLikeFrame)(benchmark::State& state) {
  MSG message = {};
  for (auto _ : state) {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    benchmark::DoNotOptimize(GetTickCount());
    EraseScreen();
    background->draw(0, 0, 480, 800);
    for (int i = 0; i < 12; ++i) note->draw(120, 0, 240, 120, 40 + 30 * i, 200 + 40 * i, 90, 90);
    FlipScreen();
  }
}
BENCHMARK_REGISTER_F(Frame, GameLikeFrame)->ArgName("record")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
