/*
 * Reads a sound file through libsndfile into mono floats at a requested rate, and writes unsigned
 * 8-bit samples as a mono WAV. Reading averages the channels first and then resamples with soxr,
 * so only one channel is converted. Both directions return false with a message in the error
 * string on failure.
 */
#include "tools/encode/audio_file.h"

#include <sndfile.h>
#include <soxr.h>

#include <memory>

#include "tools/encode/input_file.h"
#include "tools/encode/replacing_file.h"

namespace rks {
namespace {

// Closes the handle on every early return but drops the result of sf_close, which is why the
// writer closes by hand at the end.
struct SndCloser {
  void operator()(SNDFILE* f) const { sf_close(f); }
};
using SndFile = std::unique_ptr<SNDFILE, SndCloser>;

}  // namespace

bool ReadAudio(const std::string& path, int targetRate, std::vector<float>& samples,
               AudioInfo& info, std::string& error) {
  if (!CheckInputFile(path, kLargestInput, error)) return false;
  SF_INFO sf{};
  SndFile file(sf_open(path.c_str(), SFM_READ, &sf));
  if (!file) {
    error = std::string("cannot read sound: ") + sf_strerror(nullptr);
    return false;
  }
  // Filled in before the checks below, so the caller has these values even when the sound is then
  // refused; the last field stays empty unless the sample format is one of the four listed.
  info = {sf.samplerate, sf.channels, sf.frames, ""};
  switch (sf.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_24:
      info.converted = "24-bit PCM";
      break;
    case SF_FORMAT_PCM_32:
      info.converted = "32-bit PCM";
      break;
    case SF_FORMAT_FLOAT:
      info.converted = "32-bit float";
      break;
    case SF_FORMAT_DOUBLE:
      info.converted = "64-bit float";
      break;
    default:
      break;
  }
  if (sf.channels < 1 || sf.samplerate < 1) {
    error = "sound has no channels or no sample rate";
    return false;
  }
  // A rate of a few samples a second resampled to the player's would make a sound thousands of
  // times the file's length.
  if (sf.samplerate < kLowestSampleRate) {
    error = "a sample rate of " + std::to_string(sf.samplerate) + " Hz is below " +
            std::to_string(kLowestSampleRate) + " Hz, the lowest a sound is resampled from";
    return false;
  }
  // Unbounded frame counts come from streams; read in blocks until the end either way.
  std::vector<float> interleaved;
  // libsndfile counts frames here, one sample per channel, so a stereo block needs 8192 floats.
  std::vector<float> block(size_t(4096) * size_t(sf.channels));
  for (;;) {
    const sf_count_t got = sf_readf_float(file.get(), block.data(), 4096);
    // Zero can mean the end or a failure; sf_error after the loop tells them apart.
    if (got <= 0) break;
    interleaved.insert(interleaved.end(), block.begin(),
                       block.begin() + ptrdiff_t(got) * sf.channels);
  }
  if (sf_error(file.get()) != SF_ERR_NO_ERROR) {
    error = std::string("cannot read sound: ") + sf_strerror(file.get());
    return false;
  }
  const size_t frames = interleaved.size() / size_t(sf.channels);
  std::vector<float> mono(frames);
  for (size_t i = 0; i < frames; ++i) {
    float sum = 0;
    for (int c = 0; c < sf.channels; ++c) sum += interleaved[i * size_t(sf.channels) + size_t(c)];
    // Dividing by the channel count keeps the mix within the range of its inputs: 1.0 and 0.5 give
    // 0.75.
    mono[i] = sum / float(sf.channels);
  }
  if (sf.samplerate == targetRate || mono.empty()) {
    samples = std::move(mono);
    return true;
  }
  const double ratio = double(targetRate) / double(sf.samplerate);
  // Going from 44100 to 22050 Hz, 1000 frames get room for 564 samples; the extra 64 leave slack
  // for rounding.
  samples.assign(size_t(double(frames) * ratio) + 64, 0.0f);
  size_t produced = 0;
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_error_t failure =
      soxr_oneshot(sf.samplerate, targetRate, 1, mono.data(), frames, nullptr, samples.data(),
                   samples.size(), &produced, &io, &quality, nullptr);
  if (failure != nullptr) {
    error = std::string("cannot resample: ") + failure;
    return false;
  }
  // Cuts off the unused zeros, which would otherwise play as silence at the end.
  samples.resize(produced);
  return true;
}

bool WriteUnsigned8Wav(const std::string& path, std::span<const uint8_t> samples, int rate,
                       std::string& error) {
  SF_INFO sf{};
  sf.samplerate = rate;
  sf.channels = 1;
  sf.format = SF_FORMAT_WAV | SF_FORMAT_PCM_U8;
  ReplacingFile output;
  if (!output.Open(path, error)) return false;
  // The final 0 leaves the descriptor open when libsndfile closes, so it still belongs to the
  // output object, which is declared first and thus outlives this handle.
  SndFile file(sf_open_fd(output.descriptor(), SFM_WRITE, &sf, 0));
  if (!file) {
    error = std::string("cannot write: ") + sf_strerror(nullptr);
    return false;
  }
  // Raw bytes of an 8-bit WAV are exactly the unsigned samples.
  const sf_count_t written = sf_write_raw(file.get(), samples.data(), sf_count_t(samples.size()));
  if (written != sf_count_t(samples.size())) {
    error = std::string("cannot write: ") + sf_strerror(file.get());
    return false;
  }
  // Closing completes the WAV header, so it has to succeed before the commit; release keeps the
  // deleter from closing the handle twice.
  if (sf_close(file.release()) != 0) {
    error = "cannot write the end of the file";
    return false;
  }
  return output.Commit(error);
}

}  // namespace rks
