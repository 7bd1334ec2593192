// What the device adds to the sound's way out, on the SDL backend with SDL's
// disk audio driver (which pulls like a sound card, one buffer at a time):
// from a graph's Run to the first sound handed to the sound device, then the
// sound device's buffer that it waits in. Each iteration's time is the wait
// from Run to the hand-over; the counters give the buffer, the total, the
// silent frames the device handed over before the sound (none when the music
// is ready at Run) and the frames a playing stream could not give (underruns).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <device/device.h>
#include <device/testing.h>

#include "audio/mixer.h"
#include "support/wave_file.h"

namespace {

constexpr int kRate = 44100;

std::string scratch(const std::string& name) {
  return std::filesystem::temp_directory_path() / ("beatwick-bench-" + std::to_string(getpid()) + "-" + name);
}

// Two seconds of a square wave from the very first frame, 16-bit stereo.
const std::string& toneFile() {
  static const std::string path = [] {
    std::string out = scratch("tone.wav");
    std::vector<int16_t> samples;
    for (int i = 0; i < kRate * 2; ++i) {
      auto value = int16_t((i / 50) % 2 ? 6000 : -6000);
      samples.insert(samples.end(), {value, value});
    }
    std::ofstream(out, std::ios::binary) << test_support::waveFile(samples);
    return out;
  }();
  return path;
}

struct Graph {
  IGraphBuilder* builder = nullptr;
  IMediaControl* control = nullptr;
  Graph() {
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC, IID_IGraphBuilder,
                     reinterpret_cast<void**>(&builder));
    builder->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    std::wstring file(toneFile().begin(), toneFile().end());
    builder->RenderFile(file.c_str(), nullptr);
  }
  ~Graph() {
    control->Stop();
    control->Release();
    builder->Release();
  }
};

void BM_RunToFirstSoundOnSdlDisk(benchmark::State& state) {
  const auto buffer = uint32_t(state.range(0));
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", scratch("out.raw").c_str(), 1);
  device::Options options = device::testing::Session::headlessOptions();
  options.headless = false;
  options.audio = device::AudioMode::Auto;
  options.clock = device::ClockMode::Real;
  options.audioBufferFrames = buffer;
  device::testing::Session session(options);
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  auto& mixer = device::audio::Mixer::instance();
  double waitedMs = 0, worstMs = 0, silentFrames = 0;
  uint64_t starvedBefore = mixer.starvedFrames();
  int64_t heard = 0;
  for (auto _ : state) {
    Graph graph;
    // Start at a moment unrelated to the sound device's pulls.
    std::this_thread::sleep_for(std::chrono::microseconds(1000 + 997 * (heard % 13)));
    graph.control->Run();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // The program polls its queue meanwhile, as the game does every frame.
    MSG message = {};
    while (!mixer.firstSound().heard && std::chrono::steady_clock::now() < deadline) {
      PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    device::audio::Mixer::FirstSound sound = mixer.firstSound();
    if (!sound.heard) {
      state.SkipWithError("no sound reached the disk driver");
      break;
    }
    double ms = double(sound.realNs) / 1e6;
    state.SetIterationTime(ms / 1000);
    waitedMs += ms;
    worstMs = std::max(worstMs, ms);
    silentFrames += double(sound.frames);
    ++heard;
    // Let the music play a little, so that underruns would show.
    for (int ms = 0; ms < 30; ms += 2) {
      PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  CoUninitialize();
  if (heard == 0) return;
  const double bufferMs = buffer * 1000.0 / kRate;
  state.counters["buffer_ms"] = bufferMs;
  state.counters["run_to_handover_ms"] = waitedMs / double(heard);
  state.counters["worst_run_to_handover_ms"] = worstMs;
  state.counters["added_ms"] = waitedMs / double(heard) + bufferMs;
  state.counters["worst_added_ms"] = worstMs + bufferMs;
  state.counters["silent_frames_before_sound"] = silentFrames / double(heard);
  state.counters["underrun_frames"] = double(mixer.starvedFrames() - starvedBefore);
}
BENCHMARK(BM_RunToFirstSoundOnSdlDisk)
    ->ArgName("buffer")
    ->Arg(128)
    ->Arg(256)
    ->Arg(512)
    ->Arg(1024)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

}  // namespace

BENCHMARK_MAIN();
