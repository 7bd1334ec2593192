// Decoding one audio stream with FFmpeg into the mixer's format. Files are
// opened through the "file:" protocol only, so a name never turns into a
// network address or a protocol of FFmpeg's own.
#include "audio/audio_stream.h"

#include "audio/mixer.h"

#include <sys/stat.h>

#include <system_error>
#include <utility>

#include <device/dshow.h>
#include <device/options.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace device::audio {
namespace {

constexpr size_t kRingFrames = 16384;  // 0.37 s ahead of the mixer
constexpr int kMaxBadPackets = 64;     // then the stream counts as ended
// Steps of demuxing and decoding in a row that give no sound: a stream that
// makes no progress for this long has ended, whatever the file says.
constexpr int kMaxIdleSteps = 1024;

// What real recordings use. A header outside these is broken or hostile: a
// resampler for it takes seconds to build or gigabytes to run.
constexpr int kMinInputRate = 8000;
constexpr int kMaxInputRate = 384000;
constexpr int kMaxInputChannels = 8;
// How much of a file is read to find its streams, whatever it holds.
constexpr const char* kProbeBytes = "1000000";
constexpr const char* kProbeMicroseconds = "1000000";
// PCM data is searched for another codec hidden in it packet by packet, each
// search running every format's probe (12 ms of the open for a WAV at the
// default 2500); a hidden codec shows in its first packet.
constexpr const char* kProbePackets = "4";

bool playableShape(int sampleRate, int channels) {
  return sampleRate >= kMinInputRate && sampleRate <= kMaxInputRate && channels >= 1 &&
         channels <= kMaxInputChannels;
}

// Whether the header alone states an unplayable shape for every audio
// stream: such a file is refused before any of it is analysed.
bool statesOnlyUnplayableAudio(const AVFormatContext* format) {
  bool audio = false;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVCodecParameters* stream = format->streams[i]->codecpar;
    if (stream->codec_type != AVMEDIA_TYPE_AUDIO) continue;
    audio = true;
    const bool stated = stream->sample_rate > 0 && stream->ch_layout.nb_channels > 0;
    if (!stated || playableShape(stream->sample_rate, stream->ch_layout.nb_channels)) return false;
  }
  return audio;
}

AVFormatContext* openInput(const std::string& path) {
  AVFormatContext* format = nullptr;
  AVDictionary* settings = nullptr;
  av_dict_set(&settings, "protocol_whitelist", "file", 0);
  av_dict_set(&settings, "probesize", kProbeBytes, 0);
  av_dict_set(&settings, "analyzeduration", kProbeMicroseconds, 0);
  av_dict_set(&settings, "max_probe_packets", kProbePackets, 0);
  int result = avformat_open_input(&format, ("file:" + path).c_str(), nullptr, &settings);
  av_dict_free(&settings);
  if (result < 0) return nullptr;
  if (statesOnlyUnplayableAudio(format) || avformat_find_stream_info(format, nullptr) < 0) {
    avformat_close_input(&format);
    return nullptr;
  }
  return format;
}

// A resampler from the shape to the mixer's, or null when there is none.
SwrContext* makeResampler(const AVChannelLayout& layout, int sampleFormat, int sampleRate) {
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  AVChannelLayout input{};
  if (av_channel_layout_copy(&input, &layout) < 0) return nullptr;
  SwrContext* resampler = nullptr;
  int made = swr_alloc_set_opts2(&resampler, &stereo, AV_SAMPLE_FMT_S16, kSampleRate, &input,
                                 AVSampleFormat(sampleFormat), sampleRate, 0, nullptr);
  av_channel_layout_uninit(&input);
  if (made < 0) {
    swr_free(&resampler);
    return nullptr;
  }
  // A mono file plays at its own level on both sides, not 3 dB down.
  const double monoToBoth[2] = {1.0, 1.0};
  if (layout.nb_channels == 1) swr_set_matrix(resampler, monoToBoth, 1);
  if (swr_init(resampler) < 0) swr_free(&resampler);
  return resampler;
}

// Whether a resampler can be built for the shape, told at the mixer's own
// rate: the channels and the sample format decide it, and without a change
// of rate no filter is computed, which for 384 kHz takes milliseconds.
bool resamplable(const AVChannelLayout& layout, int sampleFormat, int sampleRate) {
  if (!playableShape(sampleRate, layout.nb_channels)) return false;
  SwrContext* trial = makeResampler(layout, sampleFormat, kSampleRate);
  const bool made = trial != nullptr;
  swr_free(&trial);
  return made;
}

}  // namespace

ProbedFile::~ProbedFile() {
  avformat_close_input(&format_);
}

AudioStream::AudioStream() : ring_(kRingFrames) {}

AudioStream::~AudioStream() {
  stopping_.store(true, std::memory_order_relaxed);
  if (preparing_.joinable()) preparing_.join();
  av_channel_layout_uninit(&inputLayout_);
  av_frame_free(&frame_);
  av_packet_free(&packet_);
  swr_free(&resampler_);
  avcodec_free_context(&codec_);
  avformat_close_input(&format_);
}

HRESULT AudioStream::probe(const std::string& path, std::vector<int>& audioStreams, ProbedFile* keep) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return MEDIA_E_FILE_NOT_FOUND;
  av_log_set_level(AV_LOG_QUIET);
  AVFormatContext* format = openInput(path);
  if (!format) return VFW_E_UNSUPPORTED_STREAM;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVCodecParameters* stream = format->streams[i]->codecpar;
    if (stream->codec_type == AVMEDIA_TYPE_AUDIO &&
        playableShape(stream->sample_rate, stream->ch_layout.nb_channels))
      audioStreams.push_back(int(i));
  }
  if (keep && !audioStreams.empty()) {
    avformat_close_input(&keep->format_);
    keep->format_ = format;
  } else {
    avformat_close_input(&format);
  }
  return audioStreams.empty() ? VFW_E_UNSUPPORTED_STREAM : S_OK;
}

std::unique_ptr<AudioStream> AudioStream::open(const std::string& path, int index, ProbedFile* probed) {
  std::unique_ptr<AudioStream> stream(new AudioStream());
  // The probe's analysis serves one stream: each stream reads the file by itself.
  stream->format_ = probed ? std::exchange(probed->format_, nullptr) : nullptr;
  if (!stream->format_) stream->format_ = openInput(path);
  if (!stream->format_ || index < 0 || unsigned(index) >= stream->format_->nb_streams) return nullptr;
  AVStream* source = stream->format_->streams[index];
  const AVCodec* decoder = avcodec_find_decoder(source->codecpar->codec_id);
  if (!decoder) return nullptr;
  AVCodecContext*& codec = stream->codec_;
  codec = avcodec_alloc_context3(decoder);
  if (!codec || avcodec_parameters_to_context(codec, source->codecpar) < 0) return nullptr;
  if (avcodec_open2(codec, decoder, nullptr) < 0) return nullptr;
  if (!resamplable(codec->ch_layout, codec->sample_fmt, codec->sample_rate)) return nullptr;

  stream->packet_ = av_packet_alloc();
  stream->frame_ = av_frame_alloc();
  if (!stream->packet_ || !stream->frame_) return nullptr;
  stream->index_ = index;
  for (unsigned i = 0; i < stream->format_->nb_streams; ++i)
    if (int(i) != index) stream->format_->streams[i]->discard = AVDISCARD_ALL;

  if (source->duration > 0)
    stream->durationFrames_ =
        uint64_t(av_rescale_q(source->duration, source->time_base, AVRational{1, kSampleRate}));
  else if (stream->format_->duration > 0)
    stream->durationFrames_ = uint64_t(av_rescale(stream->format_->duration, kSampleRate, AV_TIME_BASE));

  // A stream that yields no sound at all does not play.
  if (!stream->decodeFirstFrame()) return nullptr;
  const AVFrame* first = stream->frame_;
  if (!resamplable(first->ch_layout, first->format, first->sample_rate)) return nullptr;
  stream->applyOffset(device::options().audioOffsetMs);
  stream->startPreparing();
  return stream;
}

// Decodes up to the first frame that holds samples, which stays in frame_
// for the resampler; false when the stream ends before one.
bool AudioStream::decodeFirstFrame() {
  for (;;) {
    Step step = receiveStep();
    if (step == Step::Frame) {
      if (frame_->nb_samples > 0) return true;
      av_frame_unref(frame_);
    }
    if (step == Step::Drained || step == Step::End || ++idleSteps_ > kMaxIdleSteps) return false;
  }
}

void AudioStream::startPreparing() {
  try {
    preparing_ = std::thread([this] { prepare(); });
  } catch (const std::system_error&) {
    prepare();  // no thread to be had: the caller does the work
  }
}

// The resampler, the first decoded frame converted, and the start of the
// stream decoded ahead. Nothing else touches the decoding until it is done.
void AudioStream::prepare() {
  if (!setUpResampler(codec_->ch_layout, codec_->sample_fmt, codec_->sample_rate) || !convertFrame())
    exhausted_ = true;
  fillPrepared(kRingFrames / 4);
  prepared_.store(true, std::memory_order_release);
}

void AudioStream::applyOffset(int32_t offsetMs) {
  uint64_t frames = uint64_t(offsetMs < 0 ? -int64_t(offsetMs) : offsetMs) * kSampleRate / 1000;
  if (offsetMs >= 0) {
    lead_.store(frames, std::memory_order_release);
    return;
  }
  // The position counts from the start of the file, the frames left out included.
  consumed_.store(frames, std::memory_order_release);
  skip_ = frames;
}

bool AudioStream::setUpResampler(const AVChannelLayout& layout, int sampleFormat, int sampleRate) {
  swr_free(&resampler_);
  if (!playableShape(sampleRate, layout.nb_channels)) return false;
  resampler_ = makeResampler(layout, sampleFormat, sampleRate);
  if (!resampler_) return false;
  inputRate_ = sampleRate;
  inputFormat_ = sampleFormat;
  av_channel_layout_uninit(&inputLayout_);
  av_channel_layout_copy(&inputLayout_, &layout);
  return true;
}

void AudioStream::setActive(bool active) {
  active_.store(active, std::memory_order_release);
  if (active) Mixer::instance().streamStarted();
}

size_t AudioStream::mixInto(int32_t* accumulator, size_t frames) {
  uint64_t lead = lead_.load(std::memory_order_acquire);
  size_t silent = size_t(std::min<uint64_t>(lead, frames));
  if (silent) {
    lead_.store(lead - silent, std::memory_order_release);
    accumulator += silent * 2;
    frames -= silent;
  }
  // Asked before its first frames are converted (a sound device that pulls
  // at once after Run): the stream keeps time with the output all the same
  // and leaves out, once it is ready, the frames it could not give, so the
  // music stays where the clock says it is.
  // Frames asked while some are still to be left out are missed as well.
  const bool prepared = prepared_.load(std::memory_order_acquire);
  if (prepared && missed_ > 0)
    missed_ -= ring_.discard(size_t(std::min<uint64_t>(missed_, ring_.capacity())));
  if (!prepared || missed_ > 0) {
    missed_ += frames;
    consumed_.fetch_add(frames, std::memory_order_acq_rel);
    return silent;
  }
  size_t n = ring_.mixInto(accumulator, frames);
  // Run dry before the decoder's first fill, the output again asks what the
  // stream cannot give yet: it is left out once the decoder runs, as above.
  size_t kept = n;
  if (n < frames && !filled_.load(std::memory_order_acquire) && !decoded_.load(std::memory_order_acquire)) {
    missed_ += frames - n;
    kept = frames;
  }
  consumed_.fetch_add(kept, std::memory_order_acq_rel);
  return silent + n;
}

void AudioStream::fill(size_t frames) {
  std::lock_guard lock(producer_);
  if (preparing_.joinable()) preparing_.join();
  fillPrepared(frames);
  filled_.store(true, std::memory_order_release);
}

void AudioStream::fillPrepared(size_t frames) {
  frames = std::min(frames, ring_.capacity());
  while (!decoded_.load(std::memory_order_relaxed)) {
    if (!pushPending()) return;  // ring full
    if (exhausted_) {
      decoded_.store(true, std::memory_order_release);
      return;
    }
    if (ring_.available() >= frames || stopping_.load(std::memory_order_relaxed)) return;
    if (!decodeStep() || ++idleSteps_ > kMaxIdleSteps) exhausted_ = true;
  }
}

// Moves converted frames into the ring; false while some do not fit.
bool AudioStream::pushPending() {
  if (skip_ && pendingOffset_ < pendingFrames_) {
    size_t dropped = size_t(std::min<uint64_t>(skip_, pendingFrames_ - pendingOffset_));
    pendingOffset_ += dropped;
    skip_ -= dropped;
  }
  if (pendingOffset_ < pendingFrames_)
    pendingOffset_ += ring_.write(pending_.data() + pendingOffset_ * 2, pendingFrames_ - pendingOffset_);
  return pendingOffset_ >= pendingFrames_;
}

// One step of demuxing or decoding: a frame in frame_, progress towards
// one, the decoder drained, or nothing more to give.
AudioStream::Step AudioStream::receiveStep() {
  int received = avcodec_receive_frame(codec_, frame_);
  if (received == 0) return Step::Frame;
  if (received == AVERROR_EOF) return Step::Drained;
  if (received != AVERROR(EAGAIN)) {
    // A decoding error of one frame: skip it, but not for ever.
    return ++badPackets_ <= kMaxBadPackets ? Step::Progress : Step::End;
  }
  if (inputDone_) return Step::End;
  if (av_read_frame(format_, packet_) < 0) {
    inputDone_ = true;
    avcodec_send_packet(codec_, nullptr);  // drain the decoder
    return Step::Progress;
  }
  bool refused = packet_->stream_index == index_ && avcodec_send_packet(codec_, packet_) < 0;
  av_packet_unref(packet_);
  if (refused && ++badPackets_ > kMaxBadPackets) {
    inputDone_ = true;
    avcodec_send_packet(codec_, nullptr);
  }
  return Step::Progress;
}

// One step of demuxing, decoding or converting. False when the stream has
// nothing more to give (the last converted frames may still be pending).
bool AudioStream::decodeStep() {
  switch (receiveStep()) {
    case Step::Frame:
      return convertFrame();
    case Step::Progress:
      return true;
    case Step::Drained:
      drainResampler();
      return false;
    case Step::End:
      break;
  }
  return false;
}

// Converts the decoded frame into pending frames; false when its shape
// cannot be resampled.
bool AudioStream::convertFrame() {
  // Some streams change shape after their first frames (AAC with SBR or parametric stereo).
  bool changed = frame_->sample_rate != inputRate_ || frame_->format != inputFormat_ ||
                 av_channel_layout_compare(&frame_->ch_layout, &inputLayout_) != 0;
  if (changed && !setUpResampler(frame_->ch_layout, frame_->format, frame_->sample_rate)) {
    av_frame_unref(frame_);
    return false;
  }
  int room = swr_get_out_samples(resampler_, frame_->nb_samples);
  if (room > 0) {
    pending_.resize(size_t(room) * 2);
    uint8_t* out = reinterpret_cast<uint8_t*>(pending_.data());
    int n = swr_convert(resampler_, &out, room, const_cast<const uint8_t**>(frame_->extended_data),
                        frame_->nb_samples);
    pendingFrames_ = n > 0 ? size_t(n) : 0;
    pendingOffset_ = 0;
    if (n > 0) idleSteps_ = 0;
  }
  av_frame_unref(frame_);
  return true;
}

// The resampler's last frames.
void AudioStream::drainResampler() {
  int room = swr_get_out_samples(resampler_, 0);
  pendingFrames_ = 0;
  pendingOffset_ = 0;
  if (room <= 0) return;
  pending_.resize(size_t(room) * 2);
  uint8_t* out = reinterpret_cast<uint8_t*>(pending_.data());
  int n = swr_convert(resampler_, &out, room, nullptr, 0);
  pendingFrames_ = n > 0 ? size_t(n) : 0;
}

}  // namespace device::audio
