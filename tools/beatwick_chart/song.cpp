// Decoding a song with FFmpeg into 44.1 kHz stereo floats, and encoding it
// as AAC in ADTS, the form the game plays.
#include "song.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>

#include "progress.h"

namespace {

// Decodes a song through FFmpeg into interleaved stereo floats and encodes such samples as AAC.
// decodeSong sends packets through receiveFrames and appendConverted; encodeAac cuts the samples
// into frames for writePackets. Both must drain the codec after the last input, since it can hold
// data back. Decoding and Encoding own the FFmpeg objects and free them on any return, and errors
// travel as strings that are empty on success.
std::string ffmpegError(const char* what, int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return std::string(what) + ": " + text;
}

// The FFmpeg objects of one decode, freed together.
struct Decoding {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  SwrContext* resampler = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  int stream = -1;

  // These calls accept null pointers, so a decode that failed halfway through opening is cleaned
  // up the same way.
  ~Decoding() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    swr_free(&resampler);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
  }
};

std::string openDecoding(const char* path, Decoding& d) {
  // The packet and frame were allocated by the member initialisers, which cannot report failure
  // themselves.
  if (!d.packet || !d.frame) return "out of memory";
  if (int e = avformat_open_input(&d.format, path, nullptr, nullptr); e < 0)
    return ffmpegError("cannot open", e);
  if (int e = avformat_find_stream_info(d.format, nullptr); e < 0) return ffmpegError("cannot read", e);
  const AVCodec* decoder = nullptr;
  d.stream = av_find_best_stream(d.format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  if (d.stream < 0 || decoder == nullptr) return "no audio stream that FFmpeg can decode";
  d.codec = avcodec_alloc_context3(decoder);
  if (!d.codec) return "out of memory";
  avcodec_parameters_to_context(d.codec, d.format->streams[d.stream]->codecpar);
  if (int e = avcodec_open2(d.codec, decoder, nullptr); e < 0) return ffmpegError("cannot decode", e);
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  // Some files give a channel count but no layout. The resampler needs a definite one, so the
  // usual layout for that count is used, such as stereo for two.
  if (d.codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
    av_channel_layout_default(&d.codec->ch_layout, d.codec->ch_layout.nb_channels);
  }
  // AV_SAMPLE_FMT_FLT is interleaved, which is why appendConverted passes a single output plane.
  int e = swr_alloc_set_opts2(&d.resampler, &stereo, AV_SAMPLE_FMT_FLT, kSongRate, &d.codec->ch_layout,
                              d.codec->sample_fmt, d.codec->sample_rate, 0, nullptr);
  if (e < 0 || swr_init(d.resampler) < 0) return "cannot convert the song to 44.1 kHz stereo";
  return "";
}

// Converts a decoded frame (or, with none, what the resampler still holds).
void appendConverted(Decoding& d, const AVFrame* frame, Song& song) {
  const int in = frame ? frame->nb_samples : 0;
  // An upper bound that includes samples still held from earlier calls, not the exact number to
  // come.
  const int room = swr_get_out_samples(d.resampler, in);
  if (room <= 0) return;
  const size_t at = song.stereo.size();
  // Each sample frame takes two floats, left and right.
  song.stereo.resize(at + static_cast<size_t>(room) * 2);
  uint8_t* out[] = {reinterpret_cast<uint8_t*>(song.stereo.data() + at)};
  const int made = swr_convert(d.resampler, out, room,
                               frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr, in);
  // Cuts the guess back to what was made: with room for 1,100 and 1,024 made, the song grows by
  // 2,048 floats. A negative result is an error and adds nothing.
  song.stereo.resize(at + static_cast<size_t>(std::max(made, 0)) * 2);
}

void receiveFrames(Decoding& d, Song& song) {
  // One packet may yield several frames or none; the loop ends when the decoder wants more input,
  // is drained or fails.
  while (avcodec_receive_frame(d.codec, d.frame) >= 0) {
    appendConverted(d, d.frame, song);
    av_frame_unref(d.frame);
  }
}

}  // namespace

std::vector<float> Song::mono() const {
  std::vector<float> out(frames());
  for (size_t i = 0; i < out.size(); ++i) out[i] = 0.5f * (stereo[2 * i] + stereo[2 * i + 1]);
  return out;
}

std::string decodeSong(const char* path, Song& song) {
  av_log_set_level(AV_LOG_ERROR);  // what goes wrong is told once, in our own words
  Decoding d;
  if (std::string error = openDecoding(path, d); !error.empty()) return error;
  // FFmpeg counts duration in units of 1 / AV_TIME_BASE seconds. An unknown length becomes 0,
  // which also keeps the progress bar hidden.
  const double seconds = d.format->duration > 0 ? static_cast<double>(d.format->duration) / AV_TIME_BASE : 0;
  Progress progress("decoding", seconds, seconds);
  song.stereo.clear();
  while (av_read_frame(d.format, d.packet) >= 0) {
    // Packets of other streams, such as cover pictures, are passed over, and so is a packet the
    // decoder does not accept.
    if (d.packet->stream_index == d.stream && avcodec_send_packet(d.codec, d.packet) >= 0)
      receiveFrames(d, song);
    // av_read_frame hands out a new reference each time, which must be released for skipped
    // packets too.
    av_packet_unref(d.packet);
    progress.update(song.seconds());
  }
  // A null packet makes the decoder give up its last frames. They must go through the resampler
  // before it is drained in turn, or its leftover samples would land ahead of them.
  avcodec_send_packet(d.codec, nullptr);
  receiveFrames(d, song);
  appendConverted(d, nullptr, song);
  return "";
}

namespace {

// The FFmpeg objects of one encode, freed together.
struct Encoding {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();

  ~Encoding() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    if (format) {
      // Freeing the format context does not close its output file, so that has to happen first.
      if (format->pb) avio_closep(&format->pb);
      avformat_free_context(format);
    }
  }
};

std::string openEncoding(const char* path, Encoding& e) {
  if (!e.packet || !e.frame) return "out of memory";
  const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (!encoder) return "FFmpeg has no AAC encoder";
  if (avformat_alloc_output_context2(&e.format, nullptr, "adts", path) < 0) return "FFmpeg cannot write ADTS";
  AVStream* stream = avformat_new_stream(e.format, nullptr);
  e.codec = avcodec_alloc_context3(encoder);
  if (!stream || !e.codec) return "out of memory";
  // Planar floats: encodeAac fills data[0] with the left channel and data[1] with the right.
  e.codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
  e.codec->sample_rate = kSongRate;
  e.codec->bit_rate = 160000;
  // One tick is one sample, so a frame's pts is simply the index of its first sample.
  e.codec->time_base = {1, kSongRate};
  av_channel_layout_default(&e.codec->ch_layout, 2);
  if (int r = avcodec_open2(e.codec, encoder, nullptr); r < 0) return ffmpegError("cannot encode AAC", r);
  // Must follow avcodec_open2, which fills in the codec data that the ADTS writer needs;
  // frame_size, used below, is also set there.
  avcodec_parameters_from_context(stream->codecpar, e.codec);
  stream->time_base = e.codec->time_base;
  if (int r = avio_open(&e.format->pb, path, AVIO_FLAG_WRITE); r < 0) return ffmpegError("cannot write", r);
  if (int r = avformat_write_header(e.format, nullptr); r < 0) return ffmpegError("cannot write", r);
  e.frame->format = AV_SAMPLE_FMT_FLTP;
  e.frame->sample_rate = kSongRate;
  av_channel_layout_copy(&e.frame->ch_layout, &e.codec->ch_layout);
  e.frame->nb_samples = e.codec->frame_size;
  if (av_frame_get_buffer(e.frame, 0) < 0) return "out of memory";
  return "";
}

std::string writePackets(Encoding& e, const AVFrame* frame) {
  // A null frame starts the drain; the loop below then collects the remaining packets.
  if (int r = avcodec_send_frame(e.codec, frame); r < 0) return ffmpegError("cannot encode AAC", r);
  while (avcodec_receive_packet(e.codec, e.packet) >= 0) {
    // Writing the header may change the stream's time base, so the times are converted instead of
    // assumed equal.
    av_packet_rescale_ts(e.packet, e.codec->time_base, e.format->streams[0]->time_base);
    e.packet->stream_index = 0;
    if (int r = av_interleaved_write_frame(e.format, e.packet); r < 0) return ffmpegError("cannot write", r);
  }
  return "";
}

}  // namespace

std::string encodeAac(const Song& song, const char* path) {
  av_log_set_level(AV_LOG_ERROR);
  Encoding e;
  if (std::string error = openEncoding(path, e); !error.empty()) return error;
  const size_t total = song.frames();
  const size_t chunk = static_cast<size_t>(e.codec->frame_size);
  Progress progress("encoding", static_cast<double>(total), song.seconds());
  for (size_t at = 0; at < total; at += chunk) {
    // The encoder may still hold a reference to the last buffer; this gives the frame a fresh one
    // in that case, so filling it cannot change samples in use.
    if (av_frame_make_writable(e.frame) < 0) return "out of memory";
    const size_t n = std::min(chunk, total - at);
    // Only the last frame may be short: 2,500 samples in chunks of 1,024 go out as 1,024, 1,024
    // and 452.
    e.frame->nb_samples = static_cast<int>(n);
    auto* left = reinterpret_cast<float*>(e.frame->data[0]);
    auto* right = reinterpret_cast<float*>(e.frame->data[1]);
    for (size_t i = 0; i < n; ++i) {
      left[i] = song.stereo[2 * (at + i)];
      right[i] = song.stereo[2 * (at + i) + 1];
    }
    e.frame->pts = static_cast<int64_t>(at);
    if (std::string error = writePackets(e, e.frame); !error.empty()) return error;
    progress.update(static_cast<double>(at + n));
  }
  // Drains the encoder before the trailer; without it the end of the song would be missing.
  if (std::string error = writePackets(e, nullptr); !error.empty()) return error;
  if (int r = av_write_trailer(e.format); r < 0) return ffmpegError("cannot write", r);
  return "";
}
