/*
 * Opens a media file with FFmpeg, picks the first video and the first audio stream, and reads the
 * packets once in file order. Video packets give the frame count, times and length; their pictures
 * are decoded only on request. Sound packets go through a decoder whose first channel is collected
 * as floats. Both decoders share one packet and one frame, and the picture decoder is drained
 * after the last packet. A file that cannot be opened comes back with `error` set and `ok` false.
 */
#include "tests/tools/media_reader.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace rks::test {
namespace {

// Limited-range BT.601 back to RGB, as players show H.264 of this size.
uint32_t FromYuv(int y, int u, int v) {
  // White at y 235 with u and v at 128 gives 1.164 * 219 = 254.9, so 255. Other triples can land
  // outside 0 to 255, and unclamped they would spill into the neighbouring channel's bits.
  const double l = 1.164 * (y - 16);
  auto clamp = [](double c) { return uint32_t(std::clamp(std::lround(c), 0L, 255L)); };
  return clamp(l + 1.596 * (v - 128)) << 16 |
         clamp(l - 0.392 * (u - 128) - 0.813 * (v - 128)) << 8 | clamp(l + 2.017 * (u - 128));
}

}  // namespace

MediaInfo ReadMedia(const std::string& path, bool decodePictures) {
  MediaInfo info;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0 ||
      avformat_find_stream_info(format, nullptr) < 0) {
    info.error = "cannot open " + path;
    // Finding the stream details can fail after the file is open, so the context is closed here
    // too.
    avformat_close_input(&format);
    return info;
  }
  // -1 stands for no such stream and matches no packet's index.
  int video = -1, sound = -1;
  AVCodecContext* decoder = nullptr;
  AVCodecContext* pictureDecoder = nullptr;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVCodecParameters* p = format->streams[i]->codecpar;
    if (p->codec_type == AVMEDIA_TYPE_VIDEO && video < 0) {
      video = int(i);
      info.width = p->width;
      info.height = p->height;
      info.videoCodec = avcodec_get_name(p->codec_id);
      if (format->streams[i]->avg_frame_rate.den != 0)
        info.frameRate = av_q2d(format->streams[i]->avg_frame_rate);
      if (decodePictures) {
        const AVCodec* codec = avcodec_find_decoder(p->codec_id);
        pictureDecoder = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(pictureDecoder, p);
        avcodec_open2(pictureDecoder, codec, nullptr);
      }
    } else if (p->codec_type == AVMEDIA_TYPE_AUDIO && sound < 0) {
      sound = int(i);
      info.soundCodec = avcodec_get_name(p->codec_id);
      info.soundRate = p->sample_rate;
      const AVCodec* codec = avcodec_find_decoder(p->codec_id);
      decoder = avcodec_alloc_context3(codec);
      avcodec_parameters_to_context(decoder, p);
      avcodec_open2(decoder, codec, nullptr);
    }
  }
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  int64_t first = INT64_MAX, end = INT64_MIN, soundEnd = 0;
  const auto receivePictures = [&] {
    // One packet may yield no frame or several, so frames are taken until the decoder asks for
    // more input.
    while (avcodec_receive_frame(pictureDecoder, frame) >= 0) {
      std::vector<uint8_t> rgb;
      for (int y = 0; y < frame->height; ++y) {
        // Rows are linesize bytes apart, which can be more than the width.
        const uint8_t* row = frame->data[0] + ptrdiff_t(y) * frame->linesize[0];
        for (int x = 0; x < frame->width; ++x) {
          uint32_t c = 0;  // 0xAARRGGBB
          if (frame->format == AV_PIX_FMT_PAL8) {
            c = reinterpret_cast<const uint32_t*>(frame->data[1])[row[x]];
          } else if (frame->format == AV_PIX_FMT_BGRA) {
            c = uint32_t(row[4 * x]) | uint32_t(row[4 * x + 1]) << 8 |
                uint32_t(row[4 * x + 2]) << 16;
          } else if (frame->format == AV_PIX_FMT_YUV420P) {
            // Chroma has half the size both ways: pixel (5, 3) takes its u and v from sample (2,
            // 1).
            c = FromYuv(row[x], frame->data[1][ptrdiff_t(y / 2) * frame->linesize[1] + x / 2],
                        frame->data[2][ptrdiff_t(y / 2) * frame->linesize[2] + x / 2]);
          }
          rgb.insert(rgb.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
        }
      }
      info.pictures.push_back(std::move(rgb));
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == video) {
      ++info.videoFrames;
      info.frameStarts.push_back(double(packet->pts) * av_q2d(format->streams[video]->time_base));
      // Packets come in decoding order, where times may go back, so the smallest start and the
      // largest end are kept.
      first = std::min(first, packet->pts);
      end = std::max(end, packet->pts + packet->duration);
      if (pictureDecoder != nullptr && avcodec_send_packet(pictureDecoder, packet) >= 0) {
        receivePictures();
      }
    } else if (packet->stream_index == sound && decoder != nullptr) {
      soundEnd = std::max(soundEnd, packet->pts + packet->duration);
      if (avcodec_send_packet(decoder, packet) >= 0) {
        while (avcodec_receive_frame(decoder, frame) >= 0) {
          const float* samples = reinterpret_cast<const float*>(frame->extended_data[0]);
          if (frame->format == AV_SAMPLE_FMT_FLTP || frame->format == AV_SAMPLE_FMT_FLT) {
            info.sound.insert(info.sound.end(), samples, samples + frame->nb_samples);
          }
        }
      }
    }
    av_packet_unref(packet);
  }
  // A decoder that holds frames back gives them up when the input ends.
  if (pictureDecoder != nullptr && avcodec_send_packet(pictureDecoder, nullptr) >= 0) {
    receivePictures();
  }
  // Without a packet, `first` and `end` still hold their extremes, and subtracting them would
  // overflow.
  if (video >= 0 && info.videoFrames > 0) {
    info.videoSeconds = double(end - first) * av_q2d(format->streams[video]->time_base);
  }
  if (sound >= 0) {
    const AVStream* s = format->streams[sound];
    const int64_t start = s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time;
    info.soundSeconds = double(soundEnd - start) * av_q2d(s->time_base);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  avcodec_free_context(&pictureDecoder);
  // Closed last: the streams' time bases above are read from it.
  avformat_close_input(&format);
  info.ok = true;
  return info;
}

}  // namespace rks::test
