// Reads a rendered GIF or MP4 back through FFmpeg's demuxer (and its AAC decoder), for the
// render tests.
#pragma once

#include <string>
#include <vector>

namespace rks::test {

struct MediaInfo {
  bool ok = false;
  std::string error;
  int videoFrames = 0;              // packets of the video stream
  double videoSeconds = 0;          // from the first packet's start to the last packet's end
  std::vector<double> frameStarts;  // each video packet's time (s), in the file's order
  double frameRate = 0;             // the rate the video stream says it has (0: none)
  int width = 0, height = 0;
  std::string videoCodec, soundCodec;
  double soundSeconds = 0;
  int soundRate = 0;
  std::vector<float> sound;  // decoded, first channel
  // Each video frame decoded, width x height RGB pixels (H.264 through limited-range BT.601).
  std::vector<std::vector<uint8_t>> pictures;
};

// With `decodePictures`, every video frame is decoded into `pictures`.
MediaInfo ReadMedia(const std::string& path, bool decodePictures = false);

}  // namespace rks::test
