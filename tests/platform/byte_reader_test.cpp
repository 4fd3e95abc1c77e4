/*
 * Checks the memory and file readers at the point where the data runs out. Both report how many
 * bytes a read or skip really covered, so a short count marks the end, and Remaining falls in
 * step. The file tests work on a temporary file written first and removed at the end.
 */
#include "platform/byte_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace rkora {
namespace {

TEST(MemoryReaderTest, ReadsFieldsLittleEndianAndReportsShortReads) {
  const std::vector<uint8_t> bytes = {0x01, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xAA};
  MemoryReader reader{std::span<const uint8_t>(bytes)};
  uint8_t b = 0;
  uint16_t h = 0;
  uint32_t w = 0;
  EXPECT_TRUE(reader.ReadU8(b));
  EXPECT_TRUE(reader.ReadU16(h));
  EXPECT_TRUE(reader.ReadU32(w));
  EXPECT_EQ(b, 0x01);
  EXPECT_EQ(h, 0x1234);
  EXPECT_EQ(w, 0x12345678u);
  EXPECT_EQ(reader.Remaining(), 1u);
  // One byte left: a 16-bit field cannot be had, and the value is left alone.
  h = 0xBEEF;
  EXPECT_FALSE(reader.ReadU16(h));
  EXPECT_EQ(h, 0xBEEF);
  // The failed 16-bit read still used up the last byte, so nothing is left for the next read.
  EXPECT_EQ(reader.Remaining(), 0u);
  uint8_t out[4] = {};
  EXPECT_EQ(reader.Read(out, 4), 0u);
}

TEST(MemoryReaderTest, SkipStopsAtTheEnd) {
  const std::vector<uint8_t> bytes(10, 0);
  MemoryReader reader{std::span<const uint8_t>(bytes)};
  EXPECT_EQ(reader.Skip(4), 4u);
  // Adding this count to position 4 would wrap round to 3; the skip must be cut to the 6 bytes
  // left.
  EXPECT_EQ(reader.Skip(UINT64_MAX), 6u);
  EXPECT_EQ(reader.position(), 10u);
  EXPECT_EQ(reader.Skip(1), 0u);
}

TEST(FileReaderTest, KnowsItsSizeReadsSkipsAndStopsAtTheEnd) {
  const auto path = std::filesystem::temp_directory_path() / "rkora_file_reader_test.bin";
  {
    std::ofstream out(path, std::ios::binary);
    // The cast wraps at 256, so the file holds 0 to 255 and then 0 to 43.
    for (int i = 0; i < 300; ++i) out.put(static_cast<char>(i));
  }
  auto reader = FileReader::Open(path.string());
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->Remaining(), 300u);
  // Lands on the second 0, which leaves 300 - 256 = 44 bytes for a read that asks for 64.
  EXPECT_EQ(reader->Skip(256), 256u);
  uint8_t out[64] = {};
  EXPECT_EQ(reader->Read(out, 64), 44u);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[43], 43);
  EXPECT_EQ(reader->Remaining(), 0u);
  EXPECT_EQ(reader->Skip(10), 0u);
  reader.reset();
  std::filesystem::remove(path);
}

TEST(FileReaderTest, MissingFilesAndDirectoriesDoNotOpen) {
  EXPECT_EQ(FileReader::Open("/nonexistent/rkora/none.rks"), nullptr);
  EXPECT_EQ(FileReader::Open(std::filesystem::temp_directory_path().string()), nullptr);
  EXPECT_EQ(FileReader::Open(""), nullptr);
}

}  // namespace
}  // namespace rkora
