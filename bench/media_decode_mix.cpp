// How fast the device decodes and mixes music: a 60-second AAC track played
// to its end on the silent output of a headless device, reported as a
// multiple of real time, and how often the mixer's render allocates (never);
// and how long RenderFile holds the program's thread for a file to play or
// to refuse.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <device/device.h>
#include <device/testing.h>

#include "audio/mixer.h"

// Every allocation of the process is counted: operator new ends in malloc.
namespace {
std::atomic<uint64_t> gAllocations{0};
}
extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* pointer, size_t size);
extern "C" void* malloc(size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(count, size);
}
extern "C" void* realloc(void* pointer, size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(pointer, size);
}

namespace {

constexpr double kTrackSeconds = 60.0;

// A 60-second ADTS track: the 3-second fixture twenty times (ADTS frames
// stand on their own, so the pieces join into one stream).
const std::string& sixtySecondTrack() {
  static const std::string path = [] {
    std::string out =
        std::filesystem::temp_directory_path() / ("beatwick-bench-60s-" + std::to_string(getpid()) + ".aac");
    std::ifstream in(std::string(BEATWICK_FIXTURES) + "/audio/tone_3s.aac", std::ios::binary);
    std::string piece((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream file(out, std::ios::binary);
    for (int i = 0; i < 20; ++i) file << piece;
    return out;
  }();
  return path;
}

struct Graph {
  IGraphBuilder* builder = nullptr;
  IMediaControl* control = nullptr;
  IMediaEventEx* events = nullptr;
  explicit Graph(int renders) {
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC, IID_IGraphBuilder,
                     reinterpret_cast<void**>(&builder));
    builder->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    builder->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events));
    std::wstring file(sixtySecondTrack().begin(), sixtySecondTrack().end());
    for (int i = 0; i < renders; ++i) builder->RenderFile(file.c_str(), nullptr);
  }
  ~Graph() {
    events->Release();
    control->Release();
    builder->Release();
  }
  bool completed() {
    LONG code = 0;
    LONG_PTR first = 0, second = 0;
    bool done = false;
    while (events->GetEvent(&code, &first, &second, 0) == S_OK) done |= code == EC_COMPLETE;
    return done;
  }
};

// The whole track through the real path: the clock moves in 16-ms frames and
// the silent output decodes and mixes what each frame has played.
void BM_DecodeAndMixSixtySecondsOnSilentOutput(benchmark::State& state) {
  device::testing::Session session;
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  for (auto _ : state) {
    Graph graph(1);
    graph.control->Run();
    uint32_t frames = 0;
    while (!graph.completed() && frames < 10'000) {
      device::testing::advance(16);
      ++frames;
    }
    if (frames >= 10'000) state.SkipWithError("the track did not complete");
  }
  // Seconds of music per second of work: the multiple of real time.
  state.counters["x_realtime"] =
      benchmark::Counter(kTrackSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
  CoUninitialize();
}
BENCHMARK(BM_DecodeAndMixSixtySecondsOnSilentOutput)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The mixer's render of one 1024-frame buffer from two playing chains (the
// decoding before each buffer is part of the time); the allocations counted
// are those made inside render alone.
void BM_MixerRenderTwoChains(benchmark::State& state) {
  device::testing::Session session;
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  auto graph = std::make_unique<Graph>(2);
  graph->control->Run();
  auto& mixer = device::audio::Mixer::instance();
  std::vector<int16_t> buffer(1024 * 2);
  uint64_t renderAllocations = 0;
  uint64_t played = 0;
  for (auto _ : state) {
    if (played >= 44100 * 55) {  // near the end: start the track again
      state.PauseTiming();
      graph = std::make_unique<Graph>(2);
      graph->control->Run();
      played = 0;
      state.ResumeTiming();
    }
    mixer.fillAll(1024);
    uint64_t before = gAllocations.load(std::memory_order_relaxed);
    mixer.render(buffer.data(), 1024);
    renderAllocations += gAllocations.load(std::memory_order_relaxed) - before;
    played += 1024;
    benchmark::DoNotOptimize(buffer.data());
  }
  state.counters["render_allocations"] = double(renderAllocations);
  state.counters["x_realtime"] =
      benchmark::Counter(double(state.iterations()) * 1024 / 44100, benchmark::Counter::kIsRate);
  graph.reset();
  CoUninitialize();
}
BENCHMARK(BM_MixerRenderTwoChains);

// A PCM WAV whose header claims `rate` and `channels`, with a second of silence
// at 44.1 kHz stereo's size.
std::string waveFile(const char* name, uint32_t rate, uint16_t channels) {
  std::string path =
      std::filesystem::temp_directory_path() / ("beatwick-bench-" + std::to_string(getpid()) + name);
  auto le = [](std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += char((value >> (8 * i)) & 0xFF);
  };
  const uint32_t dataBytes = 44100 * 4;
  std::string wave = "RIFF";
  le(wave, 36 + dataBytes, 4);
  wave += "WAVEfmt ";
  le(wave, 16, 4);
  le(wave, 1, 2);
  le(wave, channels, 2);
  le(wave, rate, 4);
  le(wave, uint32_t(uint64_t(rate) * channels * 2), 4);
  le(wave, channels * 2u, 2);
  le(wave, 16, 2);
  wave += "data";
  le(wave, dataBytes, 4);
  wave.append(dataBytes, '\0');
  std::ofstream(path, std::ios::binary) << wave;
  return path;
}

// RenderFile of one file on a new graph: probing it, opening its streams and
// decoding up to their first sound on the caller's thread (the resampler and
// the first converted frames are the streams' own threads' work). The time is
// RenderFile's alone; release_ms is what releasing the graph at once, while
// those threads may still run, holds the caller.
void BM_RenderFileHoldsTheCaller(benchmark::State& state) {
  device::testing::Session session;
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  std::string path;
  switch (state.range(0)) {
    case 0:
      path = std::string(BEATWICK_ASSETS) + "/tracks/track1.aac";
      state.SetLabel("track1.aac");
      break;
    case 1:
      path = waveFile("-384k8.wav", 384'000, 8);
      state.SetLabel("384 kHz, 8 channels");
      break;
    default:
      path = waveFile("-1ghz.wav", 1'000'000'000, 2);
      state.SetLabel("1 GHz header, refused");
      break;
  }
  std::wstring file(path.begin(), path.end());
  using Clock = std::chrono::steady_clock;
  Clock::duration released{};
  for (auto _ : state) {
    IGraphBuilder* builder = nullptr;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC, IID_IGraphBuilder,
                     reinterpret_cast<void**>(&builder));
    Clock::time_point start = Clock::now();
    benchmark::DoNotOptimize(builder->RenderFile(file.c_str(), nullptr));
    Clock::time_point rendered = Clock::now();
    builder->Release();
    released += Clock::now() - rendered;
    state.SetIterationTime(std::chrono::duration<double>(rendered - start).count());
  }
  state.counters["release_ms"] =
      std::chrono::duration<double, std::milli>(released).count() / double(state.iterations());
  if (state.range(0) > 0) std::filesystem::remove(path);
  CoUninitialize();
}
BENCHMARK(BM_RenderFileHoldsTheCaller)->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove(sixtySecondTrack());
  return 0;
}
