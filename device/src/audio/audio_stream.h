// One decoded audio stream of a file: FFmpeg reads and decodes it into
// 44.1 kHz stereo 16-bit frames, a bounded stretch ahead of the mixer.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <device/types.h>

#include "audio/frame_ring.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

struct AVFormatContext;  // FFmpeg's own records, kept out of the callers' sight
struct AVCodecContext;
struct SwrContext;
struct AVPacket;
struct AVFrame;

namespace device::audio {

inline constexpr int kSampleRate = 44100;

// What a probe read of a file, kept so that the first stream opened from it
// does not read and analyse the file's start a second time.
class ProbedFile {
 public:
  ProbedFile() = default;
  ~ProbedFile();
  ProbedFile(const ProbedFile&) = delete;
  ProbedFile& operator=(const ProbedFile&) = delete;

 private:
  friend class AudioStream;
  AVFormatContext* format_ = nullptr;
};

class AudioStream {
 public:
  ~AudioStream();
  AudioStream(const AudioStream&) = delete;
  AudioStream& operator=(const AudioStream&) = delete;

  // The indexes of the playable audio streams of a file, or an HRESULT
  // failure: the file is missing (MEDIA_E_FILE_NOT_FOUND) or holds no audio
  // of 8 to 384 kHz with 1 to 8 channels (VFW_E_UNSUPPORTED_STREAM). Reads a
  // bounded start of the file; `keep` takes what was read, for open().
  static HRESULT probe(const std::string& path, std::vector<int>& audioStreams, ProbedFile* keep = nullptr);
  // Opens stream `index` of the file and decodes up to its first sound; null
  // when no decoder reads it or it yields no sound at all. The resampler is
  // built and the first frames are converted on a thread of the stream's
  // own, so the caller is held only for the file's analysis (none when
  // `probed` still holds it) and the first decoded frame.
  static std::unique_ptr<AudioStream> open(const std::string& path, int index, ProbedFile* probed = nullptr);

  // Producer side (the decoder): decodes until `frames` frames wait or the
  // ring is full or the stream has ended. Safe from any one thread at a time.
  // Waits for the stream's preparation first, so every caller finds the
  // same first frames decoded, however the threads ran.
  void fill(size_t frames);
  // Consumer side (the mixer): never blocks, never allocates.
  size_t mixInto(int32_t* accumulator, size_t frames);

  // Whether the mixer takes frames from this stream.
  bool active() const { return active_.load(std::memory_order_acquire); }
  void setActive(bool active);
  // Every frame decoded and consumed.
  bool finished() const {
    return decoded_.load(std::memory_order_acquire) && ring_.available() == 0 &&
           lead_.load(std::memory_order_acquire) == 0;
  }
  uint64_t consumedFrames() const { return consumed_.load(std::memory_order_acquire); }
  // The stream's length as the file states it (0 when unknown).
  uint64_t durationFrames() const { return durationFrames_; }
  size_t buffered() const { return ring_.available(); }

 private:
  // What one step of demuxing and decoding gave.
  enum class Step { Frame, Progress, Drained, End };

  AudioStream();
  bool setUpResampler(const AVChannelLayout& layout, int sampleFormat, int sampleRate);
  bool decodeFirstFrame();
  void startPreparing();
  void prepare();
  void fillPrepared(size_t frames);
  Step receiveStep();
  bool decodeStep();
  bool convertFrame();
  void drainResampler();
  bool pushPending();
  void applyOffset(int32_t offsetMs);

  FrameRing ring_;
  std::mutex producer_;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  SwrContext* resampler_ = nullptr;
  AVChannelLayout inputLayout_{};  // what the resampler was set up for
  int inputFormat_ = -1;
  int inputRate_ = 0;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  int index_ = -1;
  bool inputDone_ = false;
  bool exhausted_ = false;  // nothing more to decode; pending frames may remain
  int badPackets_ = 0;
  int idleSteps_ = 0;  // decoding steps since the last converted frames
  std::vector<int16_t> pending_;
  size_t pendingFrames_ = 0;
  size_t pendingOffset_ = 0;
  uint64_t durationFrames_ = 0;
  std::atomic<bool> decoded_{false};
  std::atomic<bool> active_{false};
  std::atomic<uint64_t> consumed_{0};
  // The device's audio offset: silent frames before the first one (a later
  // start), or frames of the file left out (an earlier one).
  std::atomic<uint64_t> lead_{0};
  uint64_t skip_ = 0;
  // Builds the resampler and converts the first frames; joined by the
  // first fill, or stopped and joined by the destructor.
  std::thread preparing_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> prepared_{false};
  std::atomic<bool> filled_{false};  // the decoder has filled at least once
  // Consumer side only: frames the output asked before the stream was
  // prepared, still to be left out of what it gives.
  uint64_t missed_ = 0;
};

}  // namespace device::audio
