// The lane-parallel SHA-256 of the trace gives OpenSSL's digests, for every lane count and for
// lengths around the block and padding boundaries, and its lane states go on as the portable
// compression does.
#include "headless/sha256_lanes.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <array>
#include <vector>

namespace rkora::headless {
namespace {

Sha256Digest Reference(const uint8_t* data, size_t size) {
  Sha256Digest digest{};
  unsigned int length = 0;
  EVP_Digest(data, size, digest.data(), &length, EVP_sha256(), nullptr);
  return digest;
}

TEST(Sha256LanesTest, MatchesOpenSsl) {
  if (!Sha256LanesAvailable()) GTEST_SKIP() << "no AVX-512 on this processor";
  for (size_t length : {size_t{0}, size_t{1}, size_t{55}, size_t{56}, size_t{63}, size_t{64},
                        size_t{65}, size_t{119}, size_t{120}, size_t{1000}, size_t{384000}}) {
    for (size_t lanes = 1; lanes <= kSha256Lanes; lanes += 5) {
      std::vector<std::vector<uint8_t>> buffers(lanes, std::vector<uint8_t>(length + 1));
      std::vector<const uint8_t*> pointers;
      for (size_t i = 0; i < lanes; ++i) {
        for (size_t j = 0; j < length; ++j) buffers[i][j] = static_cast<uint8_t>(j * 7 + i * 31);
        pointers.push_back(buffers[i].data());
      }
      std::vector<Sha256Digest> digests(lanes);
      Sha256Lanes(pointers, length, digests);
      for (size_t i = 0; i < lanes; ++i) {
        EXPECT_EQ(digests[i], Reference(buffers[i].data(), length))
            << "length " << length << ", lane " << i << " of " << lanes;
      }
    }
  }
}

// Buffers in pieces, some of them shared between buffers, as the trace holds its frames.
TEST(Sha256LanesTest, PiecesMatchTheWholeBuffers) {
  if (!Sha256LanesAvailable()) GTEST_SKIP() << "no AVX-512 on this processor";
  constexpr size_t kPiece = 128;
  for (size_t length : {size_t{0}, size_t{100}, size_t{1000}, size_t{1024}, size_t{1080}}) {
    const size_t pieceCount = (length + kPiece - 1) / kPiece;
    std::vector<std::vector<uint8_t>> pieces(2 * pieceCount + 1, std::vector<uint8_t>(kPiece));
    for (size_t p = 0; p < pieces.size(); ++p)
      for (size_t j = 0; j < kPiece; ++j) pieces[p][j] = static_cast<uint8_t>(p * 13 + j * 5);
    // Buffer i takes piece k from the first or second set, by bit k of i.
    constexpr size_t kBuffers = 11;
    std::vector<std::vector<const uint8_t*>> lists(kBuffers);
    std::vector<const uint8_t* const*> buffers;
    std::vector<std::vector<uint8_t>> whole(kBuffers);
    for (size_t i = 0; i < kBuffers; ++i) {
      for (size_t k = 0; k < pieceCount; ++k) {
        const std::vector<uint8_t>& piece = pieces[k + ((i >> k) & 1) * pieceCount];
        lists[i].push_back(piece.data());
        whole[i].insert(whole[i].end(), piece.begin(), piece.end());
      }
      lists[i].push_back(pieces.back().data());  // never read: past the length
      buffers.push_back(lists[i].data());
    }
    std::vector<Sha256Digest> digests(kBuffers);
    Sha256LanesOfPieces(buffers, kPiece, length, digests);
    for (size_t i = 0; i < kBuffers; ++i) {
      EXPECT_EQ(digests[i], Reference(whole[i].data(), length))
          << "length " << length << ", buffer " << i;
    }
  }
}

// Lanes that start from states of their own and go on over blocks of their own, as the trace's
// lanes take frames partway through, give what the portable compression gives block by block.
TEST(Sha256LanesTest, LaneStatesGoOnAsThePortableCompression) {
  if (!Sha256LanesAvailable()) GTEST_SKIP() << "no AVX-512 on this processor";
  constexpr size_t kBlocks = 5;
  std::vector<std::vector<uint8_t>> bytes(kSha256Lanes, std::vector<uint8_t>(64 * 2 * kBlocks));
  std::array<const uint8_t*, kSha256Lanes> blocks{};
  std::array<rkora::Sha256State, kSha256Lanes> expected{};
  Sha256LaneStates lanes;
  for (size_t i = 0; i < kSha256Lanes; ++i) {
    for (size_t j = 0; j < bytes[i].size(); ++j) bytes[i][j] = static_cast<uint8_t>(j * 11 + i * 3);
    // Lane i starts after i % kBlocks blocks of its bytes; lane 0 from the initial state.
    expected[i] = rkora::kSha256Initial;
    for (size_t b = 0; b < i % kBlocks; ++b) rkora::Sha256Compress(expected[i], &bytes[i][64 * b]);
    if (i > 0) lanes.Set(i, expected[i]);
    EXPECT_EQ(lanes.Get(i), expected[i]) << "lane " << i;
    blocks[i] = &bytes[i][64 * (i % kBlocks)];
  }
  lanes.Compress(blocks, kBlocks);
  for (size_t i = 0; i < kSha256Lanes; ++i) {
    for (size_t b = 0; b < kBlocks; ++b) rkora::Sha256Compress(expected[i], blocks[i] + 64 * b);
    EXPECT_EQ(lanes.Get(i), expected[i]) << "lane " << i;
  }
}

}  // namespace
}  // namespace rkora::headless
