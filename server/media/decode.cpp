#include "media/decode.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/out_of_space.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace quorvel {
namespace {

struct FormatCloser {
  void operator()(AVFormatContext* ctx) const { avformat_close_input(&ctx); }
};
struct CodecFreer {
  void operator()(AVCodecContext* ctx) const { avcodec_free_context(&ctx); }
};
struct SwrFreer {
  void operator()(SwrContext* ctx) const { swr_free(&ctx); }
};
struct FrameFreer {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFreer {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFreer>;
using SwrPtr = std::unique_ptr<SwrContext, SwrFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;

void quiet_library_logs() {
  // Decoders chatter about harmless things (skipped priming samples); errors are reported by value.
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

std::string av_error_text(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

// Says why a file could not be opened in words a clerk can act on.
std::string open_failure_reason(int code) {
  if (code == AVERROR_INVALIDDATA) {
    return "Not a media file: the data is not in any audio or video format this server can read";
  }
  if (code == AVERROR(ENOENT)) return "The uploaded file is missing";
  if (code == AVERROR(EACCES)) return "The uploaded file cannot be read (permission denied)";
  return "Not a media file: " + av_error_text(code);
}

struct OpenedInput {
  FormatPtr format;
  MediaInfo info;
  int audio_stream = -1;
  bool still_image = false;
};

// The image demuxers ("image2", "png_pipe", "jpeg_pipe", ...) read a picture as a one-frame video.
bool is_image_format(const AVInputFormat* format) {
  const std::string_view name = format && format->name ? format->name : "";
  return name == "image2" || name.ends_with("_pipe");
}

bool open_input(const std::filesystem::path& input, OpenedInput& out, std::string& error) {
  quiet_library_logs();
  AVFormatContext* raw = nullptr;
  int rc = avformat_open_input(&raw, input.c_str(), nullptr, nullptr);
  if (rc < 0) {
    error = open_failure_reason(rc);
    return false;
  }
  out.format.reset(raw);
  out.still_image = is_image_format(raw->iformat);
  rc = avformat_find_stream_info(raw, nullptr);
  if (rc < 0) {
    error = "Not a media file: its streams cannot be read (" + av_error_text(rc) + ")";
    return false;
  }
  for (unsigned i = 0; i < raw->nb_streams; ++i) {
    const AVStream* st = raw->streams[i];
    const auto type = st->codecpar->codec_type;
    // Cover art in an audio file is a "video" stream of one picture; it is not video.
    if (type == AVMEDIA_TYPE_VIDEO && !out.still_image && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
      out.info.has_video = true;
    }
    if (type == AVMEDIA_TYPE_AUDIO) out.info.has_audio = true;
  }
  if (raw->duration != AV_NOPTS_VALUE && raw->duration > 0) {
    out.info.duration = static_cast<double>(raw->duration) / AV_TIME_BASE;
  }
  out.audio_stream = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  return true;
}

// Writes the samples through a buffer and keeps the errno of the first failed write,
// so that a full disk stops the decode at once and is named as the cause.
class PcmWriter {
 public:
  explicit PcmWriter(const std::filesystem::path& path)
      : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {
    if (fd_ < 0) error_ = errno;
    buffer_.reserve(kBufferBytes);
  }
  ~PcmWriter() { close(); }
  PcmWriter(const PcmWriter&) = delete;
  PcmWriter& operator=(const PcmWriter&) = delete;

  bool ok() const { return error_ == 0; }
  int error() const { return error_; }
  // False once a write has failed.
  bool write(const std::int16_t* samples, std::size_t count) {
    const auto* bytes = reinterpret_cast<const char*>(samples);
    buffer_.insert(buffer_.end(), bytes, bytes + count * sizeof(std::int16_t));
    written_ += count;
    return buffer_.size() < kBufferBytes || flush();
  }
  bool close() {
    if (fd_ < 0) return ok();
    flush();
    if (::close(std::exchange(fd_, -1)) != 0 && ok()) error_ = errno;
    return ok();
  }
  std::size_t written() const { return written_; }

 private:
  static constexpr std::size_t kBufferBytes = 256 * 1024;

  bool flush() {
    std::size_t done = 0;
    while (ok() && done < buffer_.size()) {
      const auto n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) error_ = n < 0 ? errno : ENOSPC;
      else done += static_cast<std::size_t>(n);
    }
    buffer_.clear();
    return ok();
  }

  int fd_ = -1;
  int error_ = 0;
  std::vector<char> buffer_;
  std::size_t written_ = 0;
};

// The temporary file of a decode goes on every way out but the one that keeps it.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::filesystem::path path) : path_(std::move(path)) {}
  ~TemporaryFile() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove(path_, ignored);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const std::filesystem::path& path() const { return path_; }
  void keep() { path_.clear(); }

 private:
  std::filesystem::path path_;
};

constexpr double kBytesPerMegabyte = 1024.0 * 1024.0;

std::string megabytes(std::uintmax_t bytes) {
  return std::to_string(static_cast<std::uintmax_t>(std::ceil(static_cast<double>(bytes) / kBytesPerMegabyte)));
}

Error disk_filled_while_decoding(std::size_t samples) {
  return insufficient_storage("Not enough disk space to decode the recording: the disk filled up after " +
                              megabytes(samples * sizeof(std::int16_t)) + " MB of decoded audio");
}

// Why a file without an audio stream cannot be transcribed.
std::string no_audio_reason(const OpenedInput& opened) {
  if (opened.still_image) return "Not a media file: it is a picture, not a recording";
  if (opened.info.has_video) return "The video has no sound track to transcribe";
  return "Not a media file: it holds no sound to transcribe";
}

// The stream's decoder, opened; null with `error` set when there is none or it refuses the stream.
CodecPtr open_decoder(const AVStream& stream, std::string& error) {
  const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
  if (!codec) {
    error = std::string("The audio format is not supported (codec ") + avcodec_get_name(stream.codecpar->codec_id) + ")";
    return nullptr;
  }
  CodecPtr cc(avcodec_alloc_context3(codec));
  if (!cc || avcodec_parameters_to_context(cc.get(), stream.codecpar) < 0) {
    error = "The audio stream cannot be prepared for decoding";
    return nullptr;
  }
  if (int rc = avcodec_open2(cc.get(), codec, nullptr); rc < 0) {
    error = "The audio stream cannot be decoded: " + av_error_text(rc);
    return nullptr;
  }
  // Some containers leave the layout unset; assume the default for the channel count.
  if (cc->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
    const int channels = cc->ch_layout.nb_channels > 0 ? cc->ch_layout.nb_channels : 1;
    av_channel_layout_uninit(&cc->ch_layout);
    av_channel_layout_default(&cc->ch_layout, channels);
  }
  return cc;
}

// From whatever the decoder gives to 16 kHz mono 16-bit; null with `error` set when it cannot be.
SwrPtr open_resampler(AVCodecContext& cc, std::string& error) {
  SwrContext* raw = nullptr;
  AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
  if (swr_alloc_set_opts2(&raw, &mono, AV_SAMPLE_FMT_S16, kPcmSampleRate, &cc.ch_layout, cc.sample_fmt,
                          cc.sample_rate, 0, nullptr) < 0 ||
      !raw) {
    error = "The audio cannot be converted (unsupported channel layout or sample rate)";
    return nullptr;
  }
  SwrPtr swr(raw);
  if (swr_init(swr.get()) < 0) {
    error = "The audio cannot be converted (resampler failed to start)";
    return nullptr;
  }
  return swr;
}

// Packets of one stream in, 16 kHz mono samples out to the writer. A damaged packet or
// frame is counted and skipped; only a failing resampler stops it.
class StreamDecoder {
 public:
  StreamDecoder(AVCodecContext& cc, SwrContext& swr, PcmWriter& writer)
      : cc_(cc), swr_(swr), writer_(writer), frame_(av_frame_alloc()) {}

  // False when the resampler or the write failed.
  bool decode(const AVPacket& packet) {
    if (avcodec_send_packet(&cc_, &packet) < 0) ++decode_errors_;
    return drain();
  }
  // The frames the decoder still holds, then the resampler's delay.
  bool flush() {
    avcodec_send_packet(&cc_, nullptr);
    return drain() && convert(nullptr);
  }
  int decode_errors() const { return decode_errors_; }

 private:
  bool drain() {
    while (true) {
      const int rc = avcodec_receive_frame(&cc_, frame_.get());
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
      if (rc < 0) {
        ++decode_errors_;
        return true;
      }
      const bool ok = convert(frame_.get());
      av_frame_unref(frame_.get());
      if (!ok) return false;
    }
  }

  // Null `f` flushes what the resampler holds back.
  bool convert(const AVFrame* f) {
    const int in_samples = f ? f->nb_samples : 0;
    const int capacity = swr_get_out_samples(&swr_, in_samples);
    if (capacity <= 0) return true;
    out_buf_.resize(static_cast<std::size_t>(capacity));
    auto* out_ptr = reinterpret_cast<std::uint8_t*>(out_buf_.data());
    const int got = swr_convert(&swr_, &out_ptr, capacity,
                                f ? const_cast<const std::uint8_t**>(f->extended_data) : nullptr, in_samples);
    if (got < 0) return false;
    return writer_.write(out_buf_.data(), static_cast<std::size_t>(got));
  }

  AVCodecContext& cc_;
  SwrContext& swr_;
  PcmWriter& writer_;
  FramePtr frame_;
  std::vector<std::int16_t> out_buf_;
  int decode_errors_ = 0;
};

enum class ReadEnd { finished, failed, stopped };

// Feeds the audio stream's packets to the decoder until the file ends (a truncated file
// ends where it breaks off), telling `on_progress` about every second of audio written.
ReadEnd decode_stream(AVFormatContext& format, int audio_stream, double expected_seconds, StreamDecoder& decoder,
                      const PcmWriter& writer, const DecodeProgressFn& on_progress) {
  PacketPtr packet(av_packet_alloc());
  std::size_t next_report = kPcmSampleRate;
  const double expected_samples = expected_seconds * kPcmSampleRate;
  while (true) {
    if (on_progress && writer.written() >= next_report) {
      next_report = writer.written() + kPcmSampleRate;
      const double fraction =
          expected_samples > 0 ? std::min(1.0, static_cast<double>(writer.written()) / expected_samples) : 0.0;
      if (!on_progress(fraction)) return ReadEnd::stopped;
    }
    // At the end, or a truncated file: keep what decoded so far rather than failing the whole job.
    if (av_read_frame(&format, packet.get()) < 0) return ReadEnd::finished;
    // A damaged packet is skipped; a stream of nothing but damage fails once it has ended.
    const bool ok = packet->stream_index != audio_stream || decoder.decode(*packet);
    av_packet_unref(packet.get());
    if (!ok) return ReadEnd::failed;
  }
}

// Moves the finished temporary file into place; the refusal when there is nothing worth keeping.
Result<void> keep_decoded(PcmWriter& writer, bool converted, int decode_errors, TemporaryFile& tmp,
                          const std::filesystem::path& pcm_out) {
  const bool closed = writer.close();
  if (!closed && is_out_of_space(writer.error())) return disk_filled_while_decoding(writer.written());
  if (!closed) return Error{500, std::string("Cannot write the decoded audio: ") + std::strerror(writer.error())};
  if (!converted) return Error{500, "The audio could not be converted to 16 kHz"};
  if (writer.written() == 0)
    return Error{500, decode_errors > 0 ? "The audio stream is damaged: nothing could be decoded"
                                        : "The file contains no audio samples"};
  std::error_code ec;
  std::filesystem::rename(tmp.path(), pcm_out, ec);
  if (ec) return Error{500, "Cannot store the decoded audio: " + ec.message()};
  tmp.keep();
  return {};
}

}  // namespace

std::uintmax_t decode_space_needed(double seconds) {
  if (!(seconds > 0)) return 0;
  const double pcm = std::ceil(seconds * kPcmSampleRate) * sizeof(std::int16_t);
  return static_cast<std::uintmax_t>(pcm) + kDecodeSpareBytes;
}

Result<void> check_room_to_decode(double seconds, std::uintmax_t available) {
  const std::uintmax_t needed = decode_space_needed(seconds);
  if (needed <= available) return {};
  return insufficient_storage("Not enough disk space to decode the recording: it needs about " + megabytes(needed) +
                              " MB and " + std::to_string(available / (1024 * 1024)) + " MB are free");
}

Result<void> check_room_to_decode(double seconds, const std::filesystem::path& folder) {
  std::error_code ec;
  const auto space = std::filesystem::space(folder.empty() ? std::filesystem::path(".") : folder, ec);
  // A file system that cannot say is not refused here; a write that fails still stops the decode.
  if (ec || space.available == static_cast<std::uintmax_t>(-1)) return {};
  return check_room_to_decode(seconds, space.available);
}

Result<MediaInfo> probe_media(const std::filesystem::path& input) {
  OpenedInput opened;
  std::string error;
  if (!open_input(input, opened, error)) return Error{415, std::move(error)};
  return opened.info;
}

Result<DecodedAudio> decode_to_pcm16k(const std::filesystem::path& input, const std::filesystem::path& pcm_out,
                                      const DecodeProgressFn& on_progress) {
  const auto unreadable = [](std::string why) { return Error{415, std::move(why)}; };
  OpenedInput opened;
  std::string error;
  if (!open_input(input, opened, error)) return unreadable(std::move(error));
  if (opened.audio_stream < 0) return unreadable(no_audio_reason(opened));
  CodecPtr cc = open_decoder(*opened.format->streams[opened.audio_stream], error);
  if (!cc) return unreadable(std::move(error));
  const SwrPtr swr = open_resampler(*cc, error);
  if (!swr) return unreadable(std::move(error));

  // Refused before a byte is written when the decoded audio cannot fit: a decode that
  // fills the disk would leave every other write of the server failing.
  if (auto room = check_room_to_decode(opened.info.duration, pcm_out.parent_path()); !room) return room.error();

  std::filesystem::path part = pcm_out;
  part += ".part";
  TemporaryFile tmp(part);
  PcmWriter writer(tmp.path());
  if (!writer.ok()) {
    if (is_out_of_space(writer.error())) return disk_filled_while_decoding(0);
    return Error{500, "Cannot write the decoded audio to " + pcm_out.filename().string() + ": " +
                          std::strerror(writer.error())};
  }
  StreamDecoder decoder(*cc, *swr, writer);
  const ReadEnd end =
      decode_stream(*opened.format, opened.audio_stream, opened.info.duration, decoder, writer, on_progress);
  if (end == ReadEnd::stopped) return Error{500, "Cancelled"};
  const bool converted = end == ReadEnd::finished && decoder.flush();
  if (auto kept = keep_decoded(writer, converted, decoder.decode_errors(), tmp, pcm_out); !kept) return kept.error();
  DecodedAudio decoded{opened.info, writer.written()};
  decoded.info.duration = static_cast<double>(decoded.samples) / kPcmSampleRate;
  return decoded;
}

}  // namespace quorvel
