// Sound files through libsndfile (WAV, FLAC, OGG and the rest it reads), mixed to mono and
// resampled with libsoxr; and 8-bit WAV output.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace rks {

struct AudioInfo {
  int sampleRate = 0;  // of the file
  int channels = 0;    // of the file
  int64_t frames = 0;  // of the file
  // The file's samples when they are neither 8 nor 16-bit PCM, which are converted to the
  // player's 8 bits like any ("24-bit PCM", "32-bit float"); empty otherwise.
  std::string converted;
};

// The lowest sample rate of a file that ReadAudio reads, as of a manifest's "rate".
inline constexpr int kLowestSampleRate = 1000;

// Reads the whole file as mono samples (-1 .. 1; channels averaged) at `targetRate` samples per
// second, resampling when the file's rate differs.
bool ReadAudio(const std::string& path, int targetRate, std::vector<float>& samples,
               AudioInfo& info, std::string& error);

// Writes 8-bit unsigned mono PCM (128 is silence) as a WAV file.
bool WriteUnsigned8Wav(const std::string& path, std::span<const uint8_t> samples, int rate,
                       std::string& error);

}  // namespace rks
