// Files for the tools' tests: a scratch folder per test and small writers of inputs.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace rks::test {

// A fresh folder, removed again when the test ends.
class ScratchFolder {
 public:
  // Must be constructed while a test is running, since GoogleTest has no current test info
  // otherwise. Two of these in one test would share a path, and the second would empty the first.
  ScratchFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::filesystem::temp_directory_path() /
            ("rks-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" +
             std::to_string(::getpid()));
    // Clears what a crashed run with the same process number may have left.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() { std::filesystem::remove_all(path_); }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string.
inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A 16-bit PCM WAV with `channels` interleaved channels.
inline void WriteWav16(const std::string& path, int rate, int channels,
                       const std::vector<float>& interleaved) {
  std::ofstream out(path, std::ios::binary);
  // Values go out in the host's byte order, which fits WAV on little-endian machines.
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  const uint32_t bytes = uint32_t(interleaved.size() * 2);
  // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
  // for the data header make 36.
  out.write("RIFF", 4), u32(36 + bytes), out.write("WAVEfmt ", 8);
  u32(16), u16(1), u16(uint16_t(channels)), u32(uint32_t(rate)), u32(uint32_t(rate * channels * 2)),
      u16(uint16_t(channels * 2)), u16(16);
  out.write("data", 4), u32(bytes);
  // Samples are expected within -1 to 1, which become -32767 to 32767.
  for (float s : interleaved) u16(uint16_t(int16_t(std::lround(s * 32767))));
}

}  // namespace rks::test
