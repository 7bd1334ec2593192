// The device's one mixer: every playing stream (the media graph's chains and
// the PlaySound sound) summed at 44.1 kHz stereo and scaled per channel by the
// wave-out volume word.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "audio/audio_stream.h"
#include "backend/audio_source.h"

namespace device::audio {

class Mixer final : public AudioSource {
 public:
  static Mixer& instance();

  // Any thread (the sound device's own included): takes frames from the
  // active streams. Never allocates; waits only for add/remove.
  void render(int16_t* interleaved, int frames) override;
  // The sound device's thread: with no stream active, waits until one turns
  // active (streamStarted), waits are held, or `maxMs` pass.
  void waitForSound(int maxMs) override;
  void holdWaits(bool held) override;
  // Any thread: a stream turned active; how many times one has.
  void streamStarted();
  uint64_t starts() const { return starts_.load(std::memory_order_acquire); }

  // Program thread. A stream is mixed while it is added and active; remove()
  // returns once render no longer touches it. add() is false when full.
  bool add(AudioStream* stream);
  void remove(AudioStream* stream);
  // The decoder's pass: every active stream decodes until `frames` wait.
  void fillAll(size_t frames);
  // Whether an active stream still has sound to give.
  bool anyActive();

  // What the device itself adds to the sound's way out: from watchForSound()
  // (a graph's Run) to the first sample that is not silent, handed to the
  // output, in frames of the output and in real time.
  struct FirstSound {
    bool heard = false;
    uint64_t frames = 0;
    int64_t realNs = 0;
  };
  void watchForSound();
  FirstSound firstSound() const;
  // Frames the output asked of a playing stream that it did not have ready
  // (underruns), since the process started.
  uint64_t starvedFrames() const { return starved_.load(std::memory_order_relaxed); }

  void setVolume(uint32_t word) { volume_.store(word, std::memory_order_relaxed); }
  uint32_t volume() const { return volume_.load(std::memory_order_relaxed); }

 private:
  Mixer() = default;
  static constexpr int kChunk = 1024;
  static constexpr int kMaxStreams = 16;

  std::mutex renderLock_;  // render against changes of the list
  std::mutex fillLock_;    // decoding passes against changes of the list
  std::array<AudioStream*, kMaxStreams> streams_{};
  std::array<int32_t, kChunk * 2> accumulator_{};
  std::atomic<uint32_t> volume_{0xFFFFFFFFu};

  bool noneActive() const;  // under renderLock_
  std::mutex waitLock_;
  std::condition_variable soundWake_;
  std::atomic<uint64_t> starts_{0};
  std::atomic<bool> waitsHeld_{true};

  void noticeSound(const int16_t* interleaved, int frames, uint64_t renderedBefore);
  std::atomic<uint64_t> rendered_{0};  // frames handed to the output
  std::atomic<uint64_t> starved_{0};
  std::atomic<bool> watching_{false};
  std::atomic<uint64_t> watchFrames_{0};
  std::atomic<int64_t> watchNs_{0};
  std::atomic<bool> heard_{false};
  std::atomic<uint64_t> heardFrames_{0};
  std::atomic<int64_t> heardNs_{0};
};

}  // namespace device::audio
