#include "tools/render/video_writer.h"

#include <sched.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include "tools/encode/colour_mapping.h"
#include "tools/encode/replacing_file.h"
#include "tools/render/frame_palette.h"
#include "tools/render/yuv_conversion.h"

namespace rks {
namespace {

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

struct CodecDeleter {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using Codec = std::unique_ptr<AVCodecContext, CodecDeleter>;
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;
using Packet = std::unique_ptr<AVPacket, PacketDeleter>;

class FfmpegWriter final : public VideoWriter {
 public:
  ~FfmpegWriter() override {
    if (format_ != nullptr) {
      if (!(format_->oformat->flags & AVFMT_NOFILE) && format_->pb != nullptr) {
        avio_closep(&format_->pb);
      }
      avformat_free_context(format_);
    }
  }

  bool Start(VideoFormat kind, const std::string& path, int32_t width, int32_t height,
             const std::vector<float>* track, int soundRate, int crf, int frameRate,
             std::string& error) {
    kind_ = kind;
    crf_ = crf;
    frameRate_ = frameRate;
    width_ = width;
    height_ = height;
    track_ = track;
    const char* muxer = kind == VideoFormat::kGif ? "gif" : "mp4";
    // "-" is standard output; a file is written under a temporary name of its own and renamed
    // once finished, so no link planted under its name is written through.
    std::string target = "pipe:1";
    if (path != "-") {
      if (!output_.Open(path, error)) return false;
      target = "file:" + output_.temporaryPath();
      toFile_ = true;
    }
    int r = avformat_alloc_output_context2(&format_, nullptr, muxer, target.c_str());
    if (r < 0 || format_ == nullptr) {
      error = "cannot set up the " + std::string(muxer) + " output: " + AvError(r);
      return false;
    }
    if (!OpenVideo(error)) return false;
    if (track_ != nullptr && kind == VideoFormat::kMp4 && !OpenSound(soundRate, error)) {
      return false;
    }
    if (!(format_->oformat->flags & AVFMT_NOFILE)) {
      r = avio_open(&format_->pb, target.c_str(), AVIO_FLAG_WRITE);
      if (r < 0) {
        error = "cannot write: " + AvError(r);
        return false;
      }
    }
    AVDictionary* options = nullptr;
    if (kind == VideoFormat::kMp4) av_dict_set(&options, "movflags", "+faststart", 0);
    if (kind == VideoFormat::kGif) av_dict_set(&options, "loop", "0", 0);
    r = avformat_write_header(format_, &options);
    av_dict_free(&options);
    if (r < 0) {
      error = "cannot write the file's header: " + AvError(r);
      return false;
    }
    return true;
  }

  bool WriteFrame(const uint8_t* rgb, uint64_t from, uint64_t until, std::string& error) override {
    if (kind_ == VideoFormat::kGif) {
      // GIF delays are in centiseconds: a frame rate that divides 100 gives whole ones.
      const uint64_t fromMs = frameRate_ > 0 ? from * 1000 / uint64_t(frameRate_) : from;
      const uint64_t untilMs = frameRate_ > 0 ? until * 1000 / uint64_t(frameRate_) : until;
      lastGifDelay_ = int64_t((untilMs - fromMs) / 10);
      batch_.push_back(
          {std::vector<uint8_t>(rgb, rgb + size_t(width_) * size_t(height_) * 3), fromMs, untilMs});
      return batch_.size() < 1 + gifWorkers_.size() || WriteGifBatch(error);
    }
    Frame frame(av_frame_alloc());
    frame->width = width_;
    frame->height = height_;
    frame->format = video_->pix_fmt;
    if (int r = av_frame_get_buffer(frame.get(), 0); r < 0) {
      error = "out of memory for a frame: " + AvError(r);
      return false;
    }
    RgbToYuv420(rgb, width_, height_, frame->data, frame->linesize);
    frame->pts = int64_t(from);
    frame->pkt_duration = int64_t(until - from);
    durations_[frame->pts] = frame->pkt_duration;
    if (!Encode(video_.get(), videoStream_, frame.get(), error)) return false;
    // Keep the sound a little ahead of the picture so that the muxer can interleave them.
    const uint64_t ticksPerSecond = frameRate_ > 0 ? uint64_t(frameRate_) : 1000;
    return WriteSoundUntil(until * uint64_t(soundRate_) / ticksPerSecond, error);
  }

  bool Finish(std::string& error) override {
    if (!batch_.empty() && !WriteGifBatch(error)) return false;
    if (!Encode(video_.get(), videoStream_, nullptr, error)) return false;
    if (sound_) {
      if (!WriteSoundUntil(track_->size(), error)) return false;
      if (!Encode(sound_.get(), soundStream_, nullptr, error)) return false;
    }
    if (kind_ == VideoFormat::kGif) {
      // The muxer times each frame by the next one; the last one's delay is an option of its own.
      av_opt_set_int(format_->priv_data, "final_delay", lastGifDelay_, 0);
    }
    if (int r = av_write_trailer(format_); r < 0) {
      error = "cannot finish the file: " + AvError(r);
      return false;
    }
    if (!(format_->oformat->flags & AVFMT_NOFILE) && format_->pb != nullptr) {
      avio_flush(format_->pb);
      if (format_->pb->error < 0) {
        error = "cannot write: " + AvError(format_->pb->error);
        return false;
      }
      if (int r = avio_closep(&format_->pb); r < 0) {
        error = "cannot write: " + AvError(r);
        return false;
      }
    }
    return !toFile_ || output_.Commit(error);
  }

 private:
  bool OpenVideo(std::string& error) {
    const AVCodec* codec = nullptr;
    if (kind_ == VideoFormat::kGif) {
      codec = avcodec_find_encoder(AV_CODEC_ID_GIF);
    } else {
      codec = avcodec_find_encoder_by_name("libx264");
      if (codec == nullptr) codec = avcodec_find_encoder(AV_CODEC_ID_H264);
    }
    if (codec == nullptr) {
      error = kind_ == VideoFormat::kGif ? "this FFmpeg has no GIF encoder"
                                         : "this FFmpeg has no H.264 encoder";
      return false;
    }
    video_.reset(avcodec_alloc_context3(codec));
    video_->width = width_;
    video_->height = height_;
    if (kind_ == VideoFormat::kGif) {
      video_->pix_fmt = AV_PIX_FMT_PAL8;
      video_->time_base = {1, 100};
      av_opt_set_int(video_->priv_data, "gifflags", 0, 0);
    } else {
      video_->pix_fmt = AV_PIX_FMT_YUV420P;
      // Times in ms, or in frames at a constant rate (the stream then says its rate).
      video_->time_base = {1, frameRate_ > 0 ? frameRate_ : 1000};
      if (frameRate_ > 0) video_->framerate = {frameRate_, 1};
      // The file's duration comes from the last packet in decoding order: without B-frames that
      // is the last frame shown, which is held until the end of the run.
      video_->max_b_frames = 0;
      // Rendering is for looking at a run, and the fastest preset keeps it well ahead of real
      // time (the files come out larger). Frames this small gain nothing from more than four
      // encoding threads: with one per core on a large machine, x264 spends more time handing
      // frames between threads than it saves (the demo renders 25% slower on 15 than on 4).
      av_opt_set(video_->priv_data, "preset", "ultrafast", 0);
      video_->thread_count = int(std::min(CoresToRunOn(), 4u));
      av_opt_set(video_->priv_data, "crf", std::to_string(crf_).c_str(), 0);
      av_opt_set(video_->priv_data, "tune", "animation", 0);
    }
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (int r = avcodec_open2(video_.get(), codec, nullptr); r < 0) {
      error = "cannot open the video encoder: " + AvError(r);
      return false;
    }
    if (kind_ == VideoFormat::kGif && !OpenGifWorkers(codec, error)) return false;
    videoStream_ = avformat_new_stream(format_, nullptr);
    videoStream_->time_base = video_->time_base;
    if (frameRate_ > 0 && kind_ == VideoFormat::kMp4) {
      videoStream_->avg_frame_rate = videoStream_->r_frame_rate = video_->framerate;
    }
    avcodec_parameters_from_context(videoStream_->codecpar, video_.get());
    return true;
  }

  bool OpenSound(int soundRate, std::string& error) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (codec == nullptr) {
      error = "this FFmpeg has no AAC encoder";
      return false;
    }
    soundRate_ = soundRate;
    sound_.reset(avcodec_alloc_context3(codec));
    sound_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    sound_->sample_rate = soundRate;
    av_channel_layout_default(&sound_->ch_layout, 1);
    sound_->bit_rate = 96000;
    sound_->time_base = {1, soundRate};
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) sound_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (int r = avcodec_open2(sound_.get(), codec, nullptr); r < 0) {
      error = "cannot open the AAC encoder: " + AvError(r);
      return false;
    }
    soundStream_ = avformat_new_stream(format_, nullptr);
    soundStream_->time_base = sound_->time_base;
    avcodec_parameters_from_context(soundStream_->codecpar, sound_.get());
    return true;
  }

  bool WriteSoundUntil(uint64_t sample, std::string& error) {
    if (!sound_) return true;
    const size_t frameSize = size_t(sound_->frame_size > 0 ? sound_->frame_size : 1024);
    sample = std::min<uint64_t>(sample, track_->size());
    while (soundWritten_ < sample) {
      const size_t n = std::min<size_t>(frameSize, track_->size() - soundWritten_);
      Frame frame(av_frame_alloc());
      frame->nb_samples = int(n);
      frame->format = sound_->sample_fmt;
      frame->sample_rate = sound_->sample_rate;
      av_channel_layout_copy(&frame->ch_layout, &sound_->ch_layout);
      if (int r = av_frame_get_buffer(frame.get(), 0); r < 0) {
        error = "out of memory for sound: " + AvError(r);
        return false;
      }
      std::memcpy(frame->data[0], track_->data() + soundWritten_, n * sizeof(float));
      frame->pts = int64_t(soundWritten_);
      soundWritten_ += n;
      if (!Encode(sound_.get(), soundStream_, frame.get(), error)) return false;
      if (n < frameSize) break;
    }
    return true;
  }

  // GIF frames are encoded on several encoders at once, frame i on encoder i % n, and written
  // in order. Every image then carries a palette of its own and none is cropped against the one
  // before: a frame's palette gets a colour no other frame has in an entry it leaves unused, the
  // encoders compare nothing (gifflags 0), and each encoder besides the first starts with a frame
  // of its own that is thrown away, so that its first real frame does not lean on a global
  // palette (only the first encoder's header, with frame 0's palette, goes into the file).
  bool OpenGifWorkers(const AVCodec* codec, std::string& error) {
    const unsigned cores = CoresToRunOn();
    for (unsigned k = 1; k < std::min(cores, 8u); ++k) {
      Codec worker(avcodec_alloc_context3(codec));
      worker->width = width_;
      worker->height = height_;
      worker->pix_fmt = AV_PIX_FMT_PAL8;
      worker->time_base = video_->time_base;
      av_opt_set_int(worker->priv_data, "gifflags", 0, 0);
      if (int r = avcodec_open2(worker.get(), codec, nullptr); r < 0) {
        error = "cannot open the video encoder: " + AvError(r);
        return false;
      }
      Frame frame = GifFrame();
      if (!frame) return false;
      std::memset(frame->data[0], 0, size_t(frame->linesize[0]) * size_t(height_));
      std::fill_n(reinterpret_cast<uint32_t*>(frame->data[1]), 256, 0xFF010203u);
      Packet thrownAway(av_packet_alloc());
      if (avcodec_send_frame(worker.get(), frame.get()) < 0 ||
          avcodec_receive_packet(worker.get(), thrownAway.get()) < 0) {
        error = "cannot encode";
        return false;
      }
      gifWorkers_.push_back(std::move(worker));
    }
    return true;
  }

  Frame GifFrame() const {
    Frame frame(av_frame_alloc());
    frame->width = width_;
    frame->height = height_;
    frame->format = AV_PIX_FMT_PAL8;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
    return frame;
  }

  struct GifJob {
    std::vector<uint8_t> rgb;
    uint64_t fromMs, untilMs;
  };

  bool WriteGifBatch(std::string& error) {
    std::vector<Packet> packets(batch_.size());
    std::vector<std::string> errors(batch_.size());
    const uint32_t firstMarker = gifFramesMade_ + 1;
    gifFramesMade_ += uint32_t(batch_.size());
    const auto encode = [&](size_t k) {
      AVCodecContext* codec = k == 0 ? video_.get() : gifWorkers_[k - 1].get();
      const GifJob& job = batch_[k];
      Frame frame = GifFrame();
      if (!frame) {
        errors[k] = "out of memory for a frame";
        return;
      }
      std::array<uint32_t, 256> palette{};
      const size_t used =
          ToPalette(job.rgb.data(), width_, height_, frame->data[0], frame->linesize[0], palette);
      if (used < 256) palette[255] = 0xFF000000u | ((firstMarker + uint32_t(k)) & 0xFFFFFF);
      std::memcpy(frame->data[1], palette.data(), sizeof palette);
      frame->pts = int64_t(job.fromMs / 10);
      frame->pkt_duration = int64_t((job.untilMs - job.fromMs) / 10);
      packets[k].reset(av_packet_alloc());
      int r = avcodec_send_frame(codec, frame.get());
      if (r >= 0) r = avcodec_receive_packet(codec, packets[k].get());
      if (r < 0) errors[k] = "cannot encode: " + AvError(r);
      packets[k]->duration = frame->pkt_duration;
    };
    std::vector<std::thread> threads;
    for (size_t k = 1; k < batch_.size(); ++k) threads.emplace_back(encode, k);
    encode(0);
    for (std::thread& t : threads) t.join();
    for (size_t k = 0; k < batch_.size(); ++k) {
      if (!errors[k].empty()) {
        error = errors[k];
        return false;
      }
      av_packet_rescale_ts(packets[k].get(), video_->time_base, videoStream_->time_base);
      packets[k]->stream_index = videoStream_->index;
      if (int r = av_interleaved_write_frame(format_, packets[k].get()); r < 0) {
        error = "cannot write: " + AvError(r);
        return false;
      }
    }
    batch_.clear();
    return true;
  }

  bool Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame, std::string& error) {
    int r = avcodec_send_frame(codec, frame);
    if (r < 0) {
      error = "cannot encode: " + AvError(r);
      return false;
    }
    Packet packet(av_packet_alloc());
    for (;;) {
      r = avcodec_receive_packet(codec, packet.get());
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) {
        error = "cannot encode: " + AvError(r);
        return false;
      }
      if (codec == video_.get()) {
        // Encoders do not always pass a frame's duration on; the last frame needs it to last.
        const auto found = durations_.find(packet->pts);
        if (found != durations_.end()) {
          packet->duration = found->second;
          durations_.erase(found);
        }
      }
      av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      r = av_interleaved_write_frame(format_, packet.get());
      if (r < 0) {
        error = "cannot write: " + AvError(r);
        return false;
      }
    }
  }

  VideoFormat kind_ = VideoFormat::kMp4;
  int32_t width_ = 0, height_ = 0;
  AVFormatContext* format_ = nullptr;
  Codec video_, sound_;
  AVStream* videoStream_ = nullptr;
  AVStream* soundStream_ = nullptr;
  const std::vector<float>* track_ = nullptr;
  int soundRate_ = kVideoSoundRate;
  size_t soundWritten_ = 0;
  std::map<int64_t, int64_t> durations_;
  int64_t lastGifDelay_ = 0;       // by pts, of the frames the encoder still holds
  std::vector<Codec> gifWorkers_;  // the GIF encoders besides video_
  std::vector<GifJob> batch_;      // GIF frames waiting for an encoder each
  uint32_t gifFramesMade_ = 0;     // the colours that keep frames' palettes apart
  int crf_ = kDefaultCrf;          // the MP4's H.264 quality
  int frameRate_ = 0;              // frames a second when constant (times count frames)
  ReplacingFile output_;           // the file under its temporary name (not for standard output)
  bool toFile_ = false;
};

}  // namespace

std::unique_ptr<VideoWriter> VideoWriter::Open(VideoFormat format, const std::string& path,
                                               int32_t width, int32_t height,
                                               const std::vector<float>* soundTrack, int soundRate,
                                               std::string& error, int crf, int frameRate) {
  av_log_set_level(AV_LOG_ERROR);
  auto writer = std::make_unique<FfmpegWriter>();
  if (!writer->Start(format, path, width, height, soundTrack, soundRate, crf, frameRate, error)) {
    return nullptr;
  }
  return writer;
}

}  // namespace rks
