// Mixing the active streams into the output buffer, in fixed chunks with a
// 32-bit accumulator so that nothing is allocated on the sound device's thread.
#include "audio/mixer.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace device::audio {
namespace {

// Uses the steady clock, so a difference between two readings stays right when the system time is
// changed.
int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Gain 0xFFFF leaves a sum unchanged. The product needs 64 bits, and clamping comes after the gain
// so that a loud sum can still fit at low volume: 40000 at gain 0x8000 gives 20000, but at 0xFFFF
// it is cut to 32767.
int16_t scaled(int32_t sum, uint32_t gain) {
  int64_t value = int64_t(sum) * gain / 0xFFFF;
  return int16_t(std::clamp<int64_t>(value, INT16_MIN, INT16_MAX));
}

}  // namespace

Mixer& Mixer::instance() {
  // Never destroyed: the sound device's thread may still pull while the process ends.
  static Mixer* mixer = new Mixer();
  return *mixer;
}

void Mixer::render(int16_t* interleaved, int frames) {
  std::lock_guard lock(renderLock_);
  // The loop below advances `interleaved`; noticeSound needs the buffer's beginning.
  const int16_t* start = interleaved;
  const int total = std::max(frames, 0);
  // Read once, so a volume change in mid-call can't split the buffer between two gains.
  uint32_t word = volume();
  uint32_t left = word & 0xFFFF;
  uint32_t right = word >> 16;
  if (noneActive()) {
    // Nothing plays (paused, between songs): silence, without mixing it.
    std::fill_n(interleaved, size_t(total) * 2, int16_t{0});
    // Skips the mixing loop only; `total` still counts these frames as rendered.
    frames = 0;
  }
  while (frames > 0) {
    int n = std::min(frames, kChunk);
    // Streams add to what is there, so each chunk must start from zero.
    std::fill_n(accumulator_.data(), size_t(n) * 2, 0);
    for (AudioStream* stream : streams_) {
      if (!stream || !stream->active()) continue;
      size_t given = stream->mixInto(accumulator_.data(), size_t(n));
      // A stream that gives 1000 of 1024 frames counts 24 as starved and leaves silence there,
      // unless it has simply ended.
      if (given < size_t(n) && !stream->finished())
        starved_.fetch_add(size_t(n) - given, std::memory_order_relaxed);
    }
    for (int i = 0; i < n; ++i) {
      interleaved[i * 2] = scaled(accumulator_[size_t(i) * 2], left);
      interleaved[i * 2 + 1] = scaled(accumulator_[size_t(i) * 2 + 1], right);
    }
    interleaved += size_t(n) * 2;
    frames -= n;
  }
  uint64_t before = rendered_.load(std::memory_order_relaxed);
  rendered_.store(before + uint64_t(total), std::memory_order_relaxed);
  if (watching_.load(std::memory_order_acquire)) noticeSound(start, total, before);
}

bool Mixer::noneActive() const {
  return std::none_of(streams_.begin(), streams_.end(), [](AudioStream* s) { return s && s->active(); });
}

void Mixer::waitForSound(int maxMs) {
  // Must be read before the check for active streams: a start counted after this load ends the
  // wait at once instead of being missed.
  const uint64_t seen = starts_.load(std::memory_order_acquire);
  {
    std::lock_guard lock(renderLock_);
    if (!noneActive()) return;
  }
  std::unique_lock lock(waitLock_);
  soundWake_.wait_for(lock, std::chrono::milliseconds(maxMs), [&] {
    return waitsHeld_.load(std::memory_order_acquire) || starts_.load(std::memory_order_acquire) != seen;
  });
}

void Mixer::holdWaits(bool held) {
  {
    // Although the flag is atomic, changing it under the lock keeps it from falling between a
    // waiter's test and its sleep, where the notification would be lost.
    std::lock_guard lock(waitLock_);
    waitsHeld_.store(held, std::memory_order_release);
  }
  soundWake_.notify_all();
}

void Mixer::streamStarted() {
  {
    std::lock_guard lock(waitLock_);
    starts_.fetch_add(1, std::memory_order_acq_rel);
  }
  soundWake_.notify_all();
}

// Looks at samples after the volume is applied, so a muted stream is not heard. With the watch
// begun at frame 5000 and a buffer starting at 6024, a sound at index 10 gives 1034.
void Mixer::noticeSound(const int16_t* interleaved, int frames, uint64_t renderedBefore) {
  for (int i = 0; i < frames; ++i) {
    if (interleaved[i * 2] == 0 && interleaved[i * 2 + 1] == 0) continue;
    heardFrames_.store(renderedBefore + uint64_t(i) - watchFrames_.load(std::memory_order_relaxed),
                       std::memory_order_relaxed);
    heardNs_.store(nowNs() - watchNs_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    // Stored after both measurements, so whoever sees it true in firstSound() also sees them.
    heard_.store(true, std::memory_order_release);
    watching_.store(false, std::memory_order_release);
    return;
  }
}

void Mixer::watchForSound() {
  std::lock_guard lock(renderLock_);
  watchFrames_.store(rendered_.load(std::memory_order_relaxed), std::memory_order_relaxed);
  watchNs_.store(nowNs(), std::memory_order_relaxed);
  heard_.store(false, std::memory_order_relaxed);
  watching_.store(true, std::memory_order_release);
}

Mixer::FirstSound Mixer::firstSound() const {
  FirstSound sound;
  sound.heard = heard_.load(std::memory_order_acquire);
  if (!sound.heard) return sound;
  sound.frames = heardFrames_.load(std::memory_order_relaxed);
  sound.realNs = heardNs_.load(std::memory_order_relaxed);
  return sound;
}

bool Mixer::add(AudioStream* stream) {
  // Rendering and decoding each hold just one of these locks, so changing the list takes both. The
  // list holds plain pointers: a stream must be removed before it is destroyed.
  std::scoped_lock lock(fillLock_, renderLock_);
  auto free = std::find(streams_.begin(), streams_.end(), nullptr);
  if (free == streams_.end()) return false;
  *free = stream;
  return true;
}

void Mixer::remove(AudioStream* stream) {
  std::scoped_lock lock(fillLock_, renderLock_);
  std::replace(streams_.begin(), streams_.end(), stream, static_cast<AudioStream*>(nullptr));
}

void Mixer::fillAll(size_t frames) {
  // Leaves renderLock_ free, so slow decoding doesn't hold up the output.
  std::lock_guard lock(fillLock_);
  for (AudioStream* stream : streams_)
    if (stream && stream->active()) stream->fill(frames);
}

// Unlike noneActive(), leaves out active streams that have finished, and may wait for a decoding
// pass.
bool Mixer::anyActive() {
  std::lock_guard lock(fillLock_);
  return std::any_of(streams_.begin(), streams_.end(),
                     [](AudioStream* s) { return s && s->active() && !s->finished(); });
}

}  // namespace device::audio
