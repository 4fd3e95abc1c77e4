// Animated GIF and MP4 (H.264 video, AAC sound) files through FFmpeg's libraries.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rks {

enum class VideoFormat { kGif, kMp4 };

inline constexpr int kDefaultCrf = 18;

class VideoWriter {
 public:
  // Opens `path` for frames of width x height RGB pixels. With a sound track (MP4 only), the
  // track's samples at `soundRate` are muxed beside the video as AAC. `crf` is the H.264
  // quality of an MP4 (0 lossless to 51; 18 looks lossless on these pictures). With a
  // `frameRate`, the video has that constant rate and frame times count frames, not ms (a GIF's
  // rate must divide 100).
  static std::unique_ptr<VideoWriter> Open(VideoFormat format, const std::string& path,
                                           int32_t width, int32_t height,
                                           const std::vector<float>* soundTrack, int soundRate,
                                           std::string& error, int crf = kDefaultCrf,
                                           int frameRate = 0);
  virtual ~VideoWriter() = default;

  // One frame shown from `from` until `until` (relative to the start of the video, in ms or in
  // frames at a constant rate).
  virtual bool WriteFrame(const uint8_t* rgb, uint64_t from, uint64_t until,
                          std::string& error) = 0;
  // Flushes the encoders, writes the rest of the sound track and the file's trailer.
  virtual bool Finish(std::string& error) = 0;
};

// The sample rate the MP4 sound track is encoded at.
inline constexpr int kVideoSoundRate = 48000;

}  // namespace rks
