// A fixed ring of stereo 16-bit frames between one producer (the decoder)
// and one consumer (the mixer). Neither side locks or allocates.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace device::audio {

class FrameRing {
 public:
  // `capacity` frames, a power of two.
  explicit FrameRing(size_t capacity) : frames_(new int16_t[capacity * 2]), mask_(capacity - 1) {}

  size_t capacity() const { return mask_ + 1; }
  size_t available() const {
    return writePos_.load(std::memory_order_acquire) - readPos_.load(std::memory_order_acquire);
  }
  size_t space() const { return capacity() - available(); }

  // Producer: copies up to `count` frames in, returns how many fitted.
  size_t write(const int16_t* interleaved, size_t count) {
    size_t write = writePos_.load(std::memory_order_relaxed);
    size_t n = std::min(count, capacity() - (write - readPos_.load(std::memory_order_acquire)));
    for (size_t i = 0; i < n; ++i) {
      size_t at = ((write + i) & mask_) * 2;
      frames_[at] = interleaved[i * 2];
      frames_[at + 1] = interleaved[i * 2 + 1];
    }
    writePos_.store(write + n, std::memory_order_release);
    return n;
  }

  // Consumer: drops up to `count` frames, returns how many were there.
  size_t discard(size_t count) {
    size_t read = readPos_.load(std::memory_order_relaxed);
    size_t n = std::min(count, writePos_.load(std::memory_order_acquire) - read);
    readPos_.store(read + n, std::memory_order_release);
    return n;
  }

  // Consumer: adds up to `count` frames into `accumulator` (interleaved
  // 32-bit sums), returns how many were there.
  size_t mixInto(int32_t* accumulator, size_t count) {
    size_t read = readPos_.load(std::memory_order_relaxed);
    size_t n = std::min(count, writePos_.load(std::memory_order_acquire) - read);
    for (size_t i = 0; i < n; ++i) {
      size_t at = ((read + i) & mask_) * 2;
      accumulator[i * 2] += frames_[at];
      accumulator[i * 2 + 1] += frames_[at + 1];
    }
    readPos_.store(read + n, std::memory_order_release);
    return n;
  }

 private:
  std::unique_ptr<int16_t[]> frames_;
  size_t mask_;
  std::atomic<size_t> writePos_{0};
  std::atomic<size_t> readPos_{0};
};

}  // namespace device::audio
