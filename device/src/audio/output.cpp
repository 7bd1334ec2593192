// The mixer's output. On a sound device a decoder thread keeps the streams
// ahead of the device's pulls; on the silent sink the program's thread
// decodes and mixes exactly the frames the clock says have played.
#include "audio/output.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <device/options.h>

#include "audio/mixer.h"
#include "audio/volume.h"
#include "backend/backend.h"
#include "core/clock.h"
#include "core/run_state.h"
#include "core/screen.h"

namespace device::audio {
namespace {

constexpr int kSinkChunk = 1024;        // frames per silent-sink buffer
constexpr size_t kAheadFrames = 12288;  // what the decoder thread keeps ready
// 2205 frames a period, well inside what is kept ready and what a stream
// primes when it opens (4096): a wake-up costs more than the decoding it does.
constexpr auto kDecoderPeriod = std::chrono::milliseconds(50);

struct Output {
  Backend* backend = nullptr;  // with the home, tells one device session from the next
  std::string home;
  bool silent = true;
  int listener = -1;
  uint32_t lastMs = 0;
  uint64_t elapsedMs = 0;
  uint64_t renderedFrames = 0;
  std::array<int16_t, kSinkChunk * 2> scratch{};
  std::vector<std::pair<int, std::function<void()>>> hooks;
  int nextHook = 1;

  std::thread decoder;
  std::mutex decoderLock;
  std::condition_variable decoderWake;
  bool decoderStop = false;
  // With nothing to play the decoder sleeps until the program's thread sees
  // a stream active again (at its next tick) and kicks it; a stream that
  // starts while others play kicks it too, so that it is filled ahead at
  // once rather than at the next period.
  std::atomic<bool> decoderIdle{false};
  bool decoderKicked = false;
  uint64_t startsSeen = 0;

  ~Output() { stopDecoder(); }

  void stopDecoder() {
    if (!decoder.joinable()) return;
    {
      std::lock_guard lock(decoderLock);
      decoderStop = true;
    }
    decoderWake.notify_all();
    decoder.join();
  }

  void startDecoder() {
    decoderStop = false;
    decoder = std::thread([this] {
      std::unique_lock lock(decoderLock);
      while (!decoderStop) {
        const bool idle = !Mixer::instance().anyActive();
        decoderIdle = idle;
        if (idle) {
          decoderWake.wait(lock, [this] { return decoderStop || decoderKicked; });
        } else {
          decoderWake.wait_for(lock, kDecoderPeriod, [this] { return decoderStop || decoderKicked; });
        }
        decoderKicked = false;
        if (decoderStop) break;
        lock.unlock();
        Mixer::instance().fillAll(kAheadFrames);
        lock.lock();
      }
    });
  }

  void kickDecoder() {
    const uint64_t starts = Mixer::instance().starts();
    const bool started = starts != startsSeen;
    startsSeen = starts;
    if (!(decoderIdle || started) || !Mixer::instance().anyActive()) return;
    {
      std::lock_guard lock(decoderLock);
      decoderKicked = true;
      decoderIdle = false;
    }
    decoderWake.notify_all();
  }

  void consumeSilently(uint32_t nowMs) {
    elapsedMs += uint32_t(nowMs - lastMs);
    lastMs = nowMs;
    uint64_t due = elapsedMs * kSampleRate / 1000;
    Mixer& mixer = Mixer::instance();
    if (!mixer.anyActive()) {
      renderedFrames = due;
      return;
    }
    while (renderedFrames < due) {
      int n = int(std::min<uint64_t>(due - renderedFrames, kSinkChunk));
      mixer.fillAll(size_t(n));
      mixer.render(scratch.data(), n);
      renderedFrames += uint64_t(n);
    }
  }

  void tick(uint32_t nowMs) {
    if (silent) consumeSilently(nowMs);
    if (!silent) kickDecoder();
    for (size_t i = 0; i < hooks.size(); ++i) {
      auto hook = hooks[i].second;  // a hook may remove itself
      hook();
    }
  }
};

Output& output() {
  static Output state;
  return state;
}

}  // namespace

void ensureOutput() {
  Output& out = output();
  Backend* current = &backend();
  if (out.backend == current && out.home == home()) return;
  // A new device session in this process: start over.
  if (out.listener >= 0) clock::removeListener(out.listener);
  out.stopDecoder();
  out.backend = current;
  out.home = home();
  loadVolume();
  out.silent = !current->openAudio(&Mixer::instance());
  out.lastMs = clock::now();
  out.elapsedMs = 0;
  out.renderedFrames = 0;
  if (!out.silent) out.startDecoder();
  out.listener = clock::addListener([](uint32_t nowMs) { output().tick(nowMs); });
}

bool playing() {
  return Mixer::instance().anyActive();
}

int addTickHook(std::function<void()> hook) {
  Output& out = output();
  out.hooks.emplace_back(out.nextHook, std::move(hook));
  return out.nextHook++;
}

void removeTickHook(int id) {
  auto& hooks = output().hooks;
  hooks.erase(std::remove_if(hooks.begin(), hooks.end(), [id](auto& h) { return h.first == id; }),
              hooks.end());
}

}  // namespace device::audio
