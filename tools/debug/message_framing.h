// The framing of the Debug Adapter Protocol: each message is a header of "Name: value" lines
// ended by an empty line, of which only Content-Length counts, and then that many bytes of JSON.
//
// The reader takes bytes as they arrive and hands out whole message bodies. A frame it cannot read
// (no Content-Length, a length that is not a number or is too large, a header that never ends) is
// handed out as an error, and the reader skips past it, so that one bad frame costs one error
// response and never the session.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace rks::debug {

// A header longer than this without its empty line is no header.
inline constexpr size_t kMaxHeaderBytes = 4096;
// The largest body accepted: far more than any request needs, little enough to hold.
inline constexpr size_t kMaxBodyBytes = size_t{16} << 20;

struct FramedMessage {
  std::string body;   // the JSON text, when error is empty
  std::string error;  // why the frame was dropped
};

class MessageReader {
 public:
  void Feed(std::string_view bytes) { buffer_.append(bytes); }
  // The next whole message or dropped frame; nothing until more bytes arrive.
  std::optional<FramedMessage> Next();

 private:
  std::string buffer_;
  size_t skip_ = 0;  // body bytes of a dropped frame still to pass over
};

// The body with its header, ready to write.
std::string FrameMessage(std::string_view body);

}  // namespace rks::debug
