/*
 * Converts a video file to WebM with VP8 video and Opus audio through FFmpeg's libraries, and
 * judges whether a file already plays in browsers. probe_web_video only opens the container and
 * compares codec ids. transcode_to_webm runs transcode, which fills a Transcoder: open_source
 * opens the input and its decoders, add_video_stream and add_audio_stream set up the encoders and
 * output streams, the header is written, and convert_packets sends each packet through decoding,
 * scaling or resampling and encoding. The trailer is then written and the .part file renamed to
 * the output. Each failure yields a message, and transcode_to_webm removes the .part file and
 * reports 500.
 */
#include "media/web_video.h"

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace quorvel {
namespace {

// These deleters let unique_ptr free each FFmpeg object with its matching call, so an early return
// releases whatever was made so far.
struct InputCloser {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct OutputCloser {
  void operator()(AVFormatContext* c) const {
    // The I/O handle is closed only when one exists and the format writes a file. pb is null once
    // transcode has closed it itself, so it is not closed twice.
    if (c && c->pb && !(c->oformat->flags & AVFMT_NOFILE)) avio_closep(&c->pb);
    avformat_free_context(c);
  }
};
struct CodecCloser {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsFree {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct SwrFree {
  void operator()(SwrContext* s) const { swr_free(&s); }
};
struct FifoFree {
  void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};

using Input = std::unique_ptr<AVFormatContext, InputCloser>;
using Codec = std::unique_ptr<AVCodecContext, CodecCloser>;
using Frame = std::unique_ptr<AVFrame, FrameFree>;
using Packet = std::unique_ptr<AVPacket, PacketFree>;

std::string av_error(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

// Returns null with `error` set on failure. A context whose stream search failed is closed by
// Input as it goes out of scope.
Input open_input(const std::filesystem::path& path, std::string& error) {
  AVFormatContext* raw = nullptr;
  if (int rc = avformat_open_input(&raw, path.c_str(), nullptr, nullptr); rc < 0) {
    error = "not a media file (" + av_error(rc) + ")";
    return nullptr;
  }
  Input in(raw);
  if (int rc = avformat_find_stream_info(in.get(), nullptr); rc < 0) {
    error = "cannot read the streams (" + av_error(rc) + ")";
    return nullptr;
  }
  return in;
}

// Gives the first video stream that is not an attached picture (cover art), or -1, so an audio
// file with art counts as having no video.
int video_stream(AVFormatContext* in) {
  for (unsigned i = 0; i < in->nb_streams; ++i) {
    const auto* s = in->streams[i];
    if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC))
      return static_cast<int>(i);
  }
  return -1;
}

Codec open_decoder(const AVStream* s, std::string& error) {
  const AVCodec* dec = avcodec_find_decoder(s->codecpar->codec_id);
  if (!dec) {
    error = "no decoder for " + std::string(avcodec_get_name(s->codecpar->codec_id));
    return nullptr;
  }
  Codec c(avcodec_alloc_context3(dec));
  // The stream's parameters are copied before opening, so the decoder knows the size, format and
  // extra data.
  avcodec_parameters_to_context(c.get(), s->codecpar);
  c->thread_count = 2;
  if (int rc = avcodec_open2(c.get(), dec, nullptr); rc < 0) {
    error = "cannot open the decoder (" + av_error(rc) + ")";
    return nullptr;
  }
  return c;
}

// Sends one frame (or the flush) to an encoder and writes what comes out.
int encode(AVCodecContext* enc, AVFrame* frame, AVFormatContext* out, AVStream* stream, AVPacket* pkt) {
  int rc = avcodec_send_frame(enc, frame);
  if (rc < 0) return rc;
  for (;;) {
    rc = avcodec_receive_packet(enc, pkt);
    // EAGAIN means the encoder wants more input and EOF that a flush is complete; both end the
    // call with success.
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return 0;
    if (rc < 0) return rc;
    // Packets leave in the encoder's time base and are rescaled to the stream's, which writing the
    // header may have changed.
    av_packet_rescale_ts(pkt, enc->time_base, stream->time_base);
    pkt->stream_index = stream->index;
    // av_interleaved_write_frame takes the packet's data and leaves pkt blank for the next
    // receive.
    rc = av_interleaved_write_frame(out, pkt);
    if (rc < 0) return rc;
  }
}

}  // namespace

Result<WebVideoInfo> probe_web_video(const std::filesystem::path& input) {
  WebVideoInfo info;
  std::string error;
  Input in = open_input(input, error);
  // Only an unopenable container is refused; any opened file yields info.
  if (!in) return Error{415, std::move(error)};
  info.container = in->iformat->name;
  const int v = video_stream(in.get());
  info.has_video = v >= 0;
  if (v >= 0) info.video_codec = avcodec_get_name(in->streams[v]->codecpar->codec_id);
  // A negative result means no audio, which leaves audio_codec unset and ac as AV_CODEC_ID_NONE.
  const int a = av_find_best_stream(in.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  const AVCodecID vc = v >= 0 ? in->streams[v]->codecpar->codec_id : AV_CODEC_ID_NONE;
  const AVCodecID ac = a >= 0 ? in->streams[a]->codecpar->codec_id : AV_CODEC_ID_NONE;
  if (a >= 0) info.audio_codec = avcodec_get_name(ac);
  const std::string ext = input.extension().string();
  // A demuxer's name can cover several formats, so the extension settles it: a Matroska file named
  // .mkv is not taken as WebM.
  const bool webm = info.container.find("webm") != std::string::npos && (ext == ".webm" || ext == ".WEBM");
  const bool mp4 = info.container.find("mp4") != std::string::npos && (ext == ".mp4" || ext == ".m4v" || ext == ".MP4");
  if (webm)
    info.plays_everywhere = (vc == AV_CODEC_ID_VP8 || vc == AV_CODEC_ID_VP9) &&
                            (ac == AV_CODEC_ID_NONE || ac == AV_CODEC_ID_OPUS || ac == AV_CODEC_ID_VORBIS);
  else if (mp4)
    info.plays_everywhere = vc == AV_CODEC_ID_H264 && (ac == AV_CODEC_ID_NONE || ac == AV_CODEC_ID_AAC);
  return info;
}

namespace {

using Output = std::unique_ptr<AVFormatContext, OutputCloser>;

// One conversion's contexts: the source and its decoders, the WebM file and its encoders, and
// the scaler, resampler and sample queue between them.
struct Transcoder {
  Input in;
  // Stream indices into `in`. audio_index is negative when there is no audio, and adec then stays
  // null.
  int video_index = -1, audio_index = -1;
  Codec vdec, adec;
  Output out;
  Codec venc, aenc;
  // Both streams are owned by `out` and are not freed separately.
  AVStream* vout = nullptr;
  AVStream* aout = nullptr;
  std::unique_ptr<SwrContext, SwrFree> swr;
  std::unique_ptr<AVAudioFifo, FifoFree> fifo;
  std::unique_ptr<SwsContext, SwsFree> sws;
  // frame takes each decoded frame, scaled holds the 4:2:0 picture fed to VP8, and chunk holds one
  // encoder-sized audio frame.
  Frame frame, scaled, chunk;
  Packet pkt, opkt;
  // next_video_pts is in the VP8 time base, one tick a frame. audio_pts counts samples at 48 kHz.
  std::int64_t next_video_pts = 0, audio_pts = 0;

  int put_video(AVFrame* f);
  int drain_audio(bool final);
  int put_audio(AVFrame* f);
  int drain_decoder(AVCodecContext* dec, bool video);
};

int Transcoder::put_video(AVFrame* f) {
  if (!f) return encode(venc.get(), nullptr, out.get(), vout, opkt.get());
  // A null frame flushes the encoder. Otherwise the cached scaler is reused while the source size
  // and format stay the same and rebuilt when they change, always scaling to the fixed output
  // size.
  sws.reset(sws_getCachedContext(sws.release(), f->width, f->height, static_cast<AVPixelFormat>(f->format), venc->width,
                                 venc->height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr));
  if (!sws) return AVERROR(EINVAL);
  // The encoder may still reference the last picture, so scaled gets its own buffer before it is
  // overwritten.
  if (av_frame_make_writable(scaled.get()) < 0) return AVERROR(ENOMEM);
  sws_scale(sws.get(), f->data, f->linesize, 0, f->height, scaled->data, scaled->linesize);
  std::int64_t pts = f->best_effort_timestamp;
  // Times move into the frame-rate time base, one tick a frame, and a frame without one takes the
  // next tick. At 25 fps, 90,000 in a 1/90000 stream becomes 25.
  pts = pts == AV_NOPTS_VALUE ? next_video_pts
                              : av_rescale_q(pts, in->streams[video_index]->time_base, venc->time_base);
  // Two frames rounding to one tick, or a time going backwards, get the next free tick instead.
  if (pts < next_video_pts) pts = next_video_pts;  // the encoder needs rising times
  scaled->pts = pts;
  next_video_pts = pts + 1;
  return encode(venc.get(), scaled.get(), out.get(), vout, opkt.get());
}

int Transcoder::drain_audio(bool final) {
  // Opus takes frames of a fixed size, so the queue is emptied only in whole frames; 960 is used
  // when the encoder reports none. With final set, the rest goes out as one shorter frame and the
  // encoder is flushed. 2,500 queued samples at 960 send two frames and keep 580.
  const int size = aenc->frame_size > 0 ? aenc->frame_size : 960;
  while (av_audio_fifo_size(fifo.get()) >= size || (final && av_audio_fifo_size(fifo.get()) > 0)) {
    const int n = std::min(size, av_audio_fifo_size(fifo.get()));
    // The encoder may still hold the previous chunk's buffer, so it is released and a fresh one
    // allocated.
    av_frame_unref(chunk.get());
    chunk->nb_samples = n;
    chunk->format = aenc->sample_fmt;
    chunk->sample_rate = aenc->sample_rate;
    av_channel_layout_copy(&chunk->ch_layout, &aenc->ch_layout);
    if (av_frame_get_buffer(chunk.get(), 0) < 0) return AVERROR(ENOMEM);
    av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(chunk->data), n);
    chunk->pts = audio_pts;
    audio_pts += n;
    if (int r = encode(aenc.get(), chunk.get(), out.get(), aout, opkt.get()); r < 0) return r;
  }
  return final ? encode(aenc.get(), nullptr, out.get(), aout, opkt.get()) : 0;
}

// Resamples one decoded frame, or with null what the resampler still holds, into the queue, then
// sends any whole encoder frames. swr_get_out_samples bounds what this call can produce, so buf is
// sized to it.
int Transcoder::put_audio(AVFrame* f) {
  const int room = swr_get_out_samples(swr.get(), f ? f->nb_samples : 0);
  if (room <= 0) return 0;
  std::uint8_t* buf[2] = {nullptr, nullptr};
  if (av_samples_alloc(buf, nullptr, aenc->ch_layout.nb_channels, room, aenc->sample_fmt, 0) < 0)
    return AVERROR(ENOMEM);
  const int got = swr_convert(swr.get(), buf, room, f ? const_cast<const std::uint8_t**>(f->extended_data) : nullptr,
                              f ? f->nb_samples : 0);
  if (got > 0) av_audio_fifo_write(fifo.get(), reinterpret_cast<void**>(buf), got);
  // buf[0] holds the single allocation for all planes.
  av_freep(&buf[0]);
  return got < 0 ? got : drain_audio(false);
}

int Transcoder::drain_decoder(AVCodecContext* dec, bool video) {
  for (;;) {
    // Takes every frame the decoder has ready. EAGAIN means it needs another packet and EOF that
    // it is flushed; the unref leaves frame blank for the next receive.
    int r = avcodec_receive_frame(dec, frame.get());
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return 0;
    if (r < 0) return r;
    r = video ? put_video(frame.get()) : put_audio(frame.get());
    av_frame_unref(frame.get());
    if (r < 0) return r;
  }
}

// The source's video stream and its decoder, and its best audio stream's when it has one.
std::string open_source(Transcoder& t, const std::filesystem::path& input) {
  std::string error;
  t.in = open_input(input, error);
  if (!t.in) return error;
  t.video_index = video_stream(t.in.get());
  if (t.video_index < 0) return "the file holds no video";
  // A negative index means no audio, and the video is then converted silent.
  t.audio_index = av_find_best_stream(t.in.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  t.vdec = open_decoder(t.in->streams[t.video_index], error);
  if (!t.vdec) return error;
  if (t.audio_index >= 0) {
    t.adec = open_decoder(t.in->streams[t.audio_index], error);
    if (!t.adec) return error;
  }
  return {};
}

// Video: VP8 at the source size (even, as 4:2:0 needs), tuned for speed over size.
std::string add_video_stream(Transcoder& t) {
  const AVCodec* vp8 = avcodec_find_encoder_by_name("libvpx");
  if (!vp8) return "this FFmpeg has no VP8 encoder";
  t.venc.reset(avcodec_alloc_context3(vp8));
  auto& venc = t.venc;
  // & ~1 rounds down to even, since 4:2:0 halves both dimensions, so 1921×1081 becomes 1920×1080.
  venc->width = t.vdec->width & ~1;
  venc->height = t.vdec->height & ~1;
  if (venc->width <= 0 || venc->height <= 0) return "the video has no picture size";
  venc->pix_fmt = AV_PIX_FMT_YUV420P;
  AVRational rate = av_guess_frame_rate(t.in.get(), t.in->streams[t.video_index], nullptr);
  // When no rate can be guessed, 25 fps is assumed. The time base is the rate's inverse, so one
  // tick is one frame.
  if (rate.num <= 0 || rate.den <= 0) rate = {25, 1};
  venc->time_base = av_inv_q(rate);
  venc->framerate = rate;
  venc->bit_rate = 1'000'000;
  venc->gop_size = 120;
  venc->thread_count = 4;
  // These libvpx options ask for the least time spent per frame.
  av_opt_set(venc->priv_data, "deadline", "realtime", 0);
  av_opt_set_int(venc->priv_data, "cpu-used", 8, 0);
  // Formats that keep codec headers in the container need this flag before the encoder opens.
  if (t.out->oformat->flags & AVFMT_GLOBALHEADER) venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (int rc = avcodec_open2(venc.get(), vp8, nullptr); rc < 0)
    return "cannot start the VP8 encoder (" + av_error(rc) + ")";
  t.vout = avformat_new_stream(t.out.get(), nullptr);
  avcodec_parameters_from_context(t.vout->codecpar, venc.get());
  t.vout->time_base = venc->time_base;
  return {};
}

// Audio: Opus at 48 kHz, mono or stereo, fed through a resampler and a queue of samples.
std::string add_audio_stream(Transcoder& t) {
  const AVCodec* opus = avcodec_find_encoder_by_name("libopus");
  if (!opus) return "this FFmpeg has no Opus encoder";
  t.aenc.reset(avcodec_alloc_context3(opus));
  auto& aenc = t.aenc;
  const auto& adec = t.adec;
  aenc->sample_rate = 48000;
  aenc->sample_fmt = AV_SAMPLE_FMT_S16;
  // The channel count is held to 1..2. The resampler downmixes more channels, and a reported 0
  // still gives mono.
  const int channels = std::min(2, std::max(1, adec->ch_layout.nb_channels));
  av_channel_layout_default(&aenc->ch_layout, channels);
  aenc->bit_rate = 96'000;
  aenc->time_base = {1, 48000};
  if (t.out->oformat->flags & AVFMT_GLOBALHEADER) aenc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (int rc = avcodec_open2(aenc.get(), opus, nullptr); rc < 0)
    return "cannot start the Opus encoder (" + av_error(rc) + ")";
  t.aout = avformat_new_stream(t.out.get(), nullptr);
  avcodec_parameters_from_context(t.aout->codecpar, aenc.get());
  t.aout->time_base = aenc->time_base;
  SwrContext* s = nullptr;
  AVChannelLayout in_layout = adec->ch_layout;
  // A source with an unspecified layout gets the default layout for its channel count, so the
  // resampler can map it.
  if (in_layout.order == AV_CHANNEL_ORDER_UNSPEC) av_channel_layout_default(&in_layout, in_layout.nb_channels);
  if (swr_alloc_set_opts2(&s, &aenc->ch_layout, aenc->sample_fmt, aenc->sample_rate, &in_layout, adec->sample_fmt,
                          adec->sample_rate, 0, nullptr) < 0 ||
      swr_init(s) < 0) {
    swr_free(&s);
    return "cannot convert the audio";
  }
  t.swr.reset(s);
  // The queue starts with room for 4096 samples and grows as it is written.
  t.fifo.reset(av_audio_fifo_alloc(aenc->sample_fmt, channels, 4096));
  return {};
}

// Every packet of the source through its decoder and encoder, then both flushed.
std::string convert_packets(Transcoder& t, const std::function<bool()>& cancelled) {
  while (av_read_frame(t.in.get(), t.pkt.get()) >= 0) {
    if (cancelled && cancelled()) return "cancelled";
    // Packets of other streams, such as subtitles or extra audio tracks, are dropped without
    // decoding.
    AVCodecContext* dec = t.pkt->stream_index == t.video_index
                              ? t.vdec.get()
                              : (t.adec && t.pkt->stream_index == t.audio_index ? t.adec.get() : nullptr);
    if (dec) {
      // A damaged packet is skipped, as a player would.
      if (avcodec_send_packet(dec, t.pkt.get()) >= 0) {
        // A failure after a packet is accepted stops the conversion, unlike a rejected packet.
        if (int r = t.drain_decoder(dec, dec == t.vdec.get()); r < 0) {
          av_packet_unref(t.pkt.get());
          return "encoding failed (" + av_error(r) + ")";
        }
      }
    }
    av_packet_unref(t.pkt.get());
  }
  // At the end the video decoder is flushed with a null packet, its last frames encoded, and then
  // the encoder flushed. Audio follows: decoder, the resampler's tail, then the queue's remainder
  // as a short frame.
  avcodec_send_packet(t.vdec.get(), nullptr);
  if (int r = t.drain_decoder(t.vdec.get(), true); r < 0) return "encoding failed (" + av_error(r) + ")";
  if (int r = t.put_video(nullptr); r < 0) return "encoding failed (" + av_error(r) + ")";
  if (t.adec) {
    avcodec_send_packet(t.adec.get(), nullptr);
    if (int r = t.drain_decoder(t.adec.get(), false); r < 0) return "encoding failed (" + av_error(r) + ")";
    if (int r = t.put_audio(nullptr); r < 0) return "encoding failed (" + av_error(r) + ")";
    if (int r = t.drain_audio(true); r < 0) return "encoding failed (" + av_error(r) + ")";
  }
  return {};
}

std::string transcode(const std::filesystem::path& input, const std::filesystem::path& output,
                      const std::filesystem::path& tmp, const std::function<bool()>& cancelled) {
  Transcoder t;
  if (std::string error = open_source(t, input); !error.empty()) return error;

  AVFormatContext* oraw = nullptr;
  // The muxer is chosen by name, so the .part extension on tmp does not matter.
  if (avformat_alloc_output_context2(&oraw, nullptr, "webm", tmp.c_str()) < 0 || !oraw)
    return "cannot make a WebM file";
  t.out.reset(oraw);
  if (std::string error = add_video_stream(t); !error.empty()) return error;
  if (t.adec) {
    if (std::string error = add_audio_stream(t); !error.empty()) return error;
  }

  // The file is opened only after both encoders exist, so a missing encoder creates no file.
  if (int rc = avio_open(&t.out->pb, tmp.c_str(), AVIO_FLAG_WRITE); rc < 0) return "cannot write " + tmp.string();
  if (int rc = avformat_write_header(t.out.get(), nullptr); rc < 0)
    return "cannot start the WebM file (" + av_error(rc) + ")";

  // scaled gets its buffer once, at the output size, and every scaled picture fills it.
  t.frame.reset(av_frame_alloc());
  t.scaled.reset(av_frame_alloc());
  t.chunk.reset(av_frame_alloc());
  t.pkt.reset(av_packet_alloc());
  t.opkt.reset(av_packet_alloc());
  t.scaled->format = AV_PIX_FMT_YUV420P;
  t.scaled->width = t.venc->width;
  t.scaled->height = t.venc->height;
  if (av_frame_get_buffer(t.scaled.get(), 0) < 0) return "out of memory";

  if (std::string error = convert_packets(t, cancelled); !error.empty()) return error;
  if (int r = av_write_trailer(t.out.get()); r < 0) return "cannot finish the WebM file (" + av_error(r) + ")";
  // Closing here flushes all data into tmp before the rename; OutputCloser then finds pb null.
  avio_closep(&t.out->pb);
  std::error_code ec;
  // Rename replaces any existing output, so the finished file appears under the output name in one
  // step.
  std::filesystem::rename(tmp, output, ec);
  if (ec) {
    std::filesystem::remove(tmp, ec);
    return "cannot move the WebM file into place";
  }
  return {};
}

}  // namespace

Result<void> transcode_to_webm(const std::filesystem::path& input, const std::filesystem::path& output,
                               const std::function<bool()>& cancelled) {
  // The .part file sits in the output's folder, so the final rename stays within it.
  std::filesystem::path tmp = output;
  tmp += ".part";
  // transcode returns an empty string on success and a readable reason otherwise, and every
  // failure, cancellation included, becomes 500.
  std::string why = transcode(input, output, tmp, cancelled);
  if (why.empty()) return {};
  std::error_code ec;
  std::filesystem::remove(tmp, ec);  // no half-written file is left behind
  return Error{500, std::move(why)};
}

}  // namespace quorvel
