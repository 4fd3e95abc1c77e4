// The protocol's framing: whole messages out of bytes as they arrive, and a bad frame dropped
// with the reader ready for the next.
#include "tools/debug/message_framing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rks::debug {
namespace {

// Everything the reader hands out for `bytes` fed `step` bytes at a time: bodies, and "!" with
// the error for dropped frames.
std::vector<std::string> Read(const std::string& bytes, size_t step) {
  MessageReader reader;
  std::vector<std::string> out;
  for (size_t at = 0; at < bytes.size(); at += step) {
    reader.Feed(std::string_view(bytes).substr(at, step));
    while (auto message = reader.Next()) {
      out.push_back(message->error.empty() ? message->body : "!" + message->error);
    }
  }
  return out;
}

TEST(MessageFramingTest, ReadsWholeMessagesAndDropsBadFrames) {
  struct Case {
    std::string bytes;
    std::vector<std::string> out;
  };
  const std::string big(kMaxBodyBytes + 1, 'x');
  const std::vector<Case> cases = {
      {FrameMessage("{}") + FrameMessage("[1]"), {"{}", "[1]"}},
      // Other header lines, any case and blanks around the value.
      {"Content-Type: x\r\ncontent-length:  3 \r\n\r\n{ }", {"{ }"}},
      {"Content-Length: 2\r\n\r\n{", {}},  // not all there yet
      {"X: 1\r\n\r\n" + FrameMessage("{}"), {"!the header has no Content-Length", "{}"}},
      {"Content-Length: -1\r\n\r\n" + FrameMessage("{}"),
       {"!Content-Length is not a number", "{}"}},
      // A body too large is passed over as it comes, and the next frame is read.
      {"Content-Length: " + std::to_string(big.size()) + "\r\n\r\n" + big + FrameMessage("{}"),
       {"!a body of " + std::to_string(big.size()) + " bytes is too large", "{}"}},
      {std::string(kMaxHeaderBytes + 10, 'h') + "\r\n" + FrameMessage("{}"),
       {"!a header without its end", "{}"}},
  };
  for (const Case& c : cases) {
    const bool large = c.bytes.size() > kMaxHeaderBytes * 2;
    for (const size_t step : {large ? size_t{65536} : size_t{1}, size_t{4099}, c.bytes.size()}) {
      EXPECT_EQ(Read(c.bytes, step), c.out) << c.bytes.substr(0, 60) << " in steps of " << step;
    }
  }
}

}  // namespace
}  // namespace rks::debug
