/*
 * Cuts a byte stream into message bodies by their Content-Length headers, and puts such a header
 * before outgoing ones. Bytes gather in one buffer, and each call of Next takes at most one
 * message or one error off its front, so a caller repeats it until it returns nothing. An
 * incomplete frame stays in the buffer untouched.
 */
#include "tools/debug/message_framing.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace rks::debug {

namespace {

constexpr std::string_view kHeaderEnd = "\r\n\r\n";
constexpr std::string_view kLengthName = "Content-Length";

// Compares without regard to case; only `name` is lowered, so `wanted` must be given in lower
// case.
bool NameIs(std::string_view name, std::string_view wanted) {
  if (name.size() != wanted.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(name[i])) != wanted[i]) return false;
  }
  return true;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The Content-Length of a header, or why there is none that can be used.
std::optional<size_t> ContentLength(std::string_view header, std::string& error) {
  // When the field is repeated, the last value counts, but one unreadable value fails the whole
  // header.
  std::optional<size_t> length;
  while (!header.empty()) {
    const size_t end = header.find("\r\n");
    const std::string_view line = header.substr(0, end);
    header = end == std::string_view::npos ? std::string_view() : header.substr(end + 2);
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos ||
        !NameIs(Trimmed(line.substr(0, colon)), "content-length")) {
      continue;
    }
    const std::string_view value = Trimmed(line.substr(colon + 1));
    size_t parsed = 0;
    const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), parsed);
    // The number must fill the whole value: "12x" stops early, "-1" does not parse, and one too
    // big for size_t sets ec.
    if (value.empty() || ec != std::errc() || ptr != value.data() + value.size()) {
      error = "Content-Length is not a number";
      return std::nullopt;
    }
    length = parsed;
  }
  if (!length) error = "the header has no Content-Length";
  return length;
}

}  // namespace

std::optional<FramedMessage> MessageReader::Next() {
  if (skip_ > 0) {
    const size_t n = std::min(skip_, buffer_.size());
    buffer_.erase(0, n);
    skip_ -= n;
    if (skip_ > 0) return std::nullopt;
  }
  const size_t headerEnd = buffer_.find(kHeaderEnd);
  if (headerEnd == std::string::npos ? buffer_.size() > kMaxHeaderBytes
                                     : headerEnd > kMaxHeaderBytes) {
    // Go on from the next header that can be seen, else keep the last bytes that may begin one.
    size_t next = buffer_.find(kLengthName, 1);
    // The search starts at 1, so at least one byte goes even when the buffer itself begins with
    // the name.
    if (next == std::string::npos) {
      // A name may be split between two reads: a buffer ending in "Conte" keeps those 5 bytes.
      size_t kept = std::min(kLengthName.size() - 1, buffer_.size());
      while (kept > 0 && !buffer_.ends_with(kLengthName.substr(0, kept))) --kept;
      next = buffer_.size() - kept;
    }
    buffer_.erase(0, next);
    return FramedMessage{{}, "a header without its end"};
  }
  if (headerEnd == std::string::npos) return std::nullopt;
  std::string error;
  const std::optional<size_t> length =
      ContentLength(std::string_view(buffer_).substr(0, headerEnd), error);
  const size_t bodyStart = headerEnd + kHeaderEnd.size();
  if (!length) {
    buffer_.erase(0, bodyStart);
    return FramedMessage{{}, error};
  }
  if (*length > kMaxBodyBytes) {
    buffer_.erase(0, bodyStart);
    // The oversized body is never gathered: later calls discard its bytes as they arrive, before
    // looking for a header.
    skip_ = *length;
    return FramedMessage{{}, "a body of " + std::to_string(*length) + " bytes is too large"};
  }
  // Nothing has been erased yet, so the header is parsed again on the next call.
  if (buffer_.size() - bodyStart < *length) return std::nullopt;
  FramedMessage message{buffer_.substr(bodyStart, *length), {}};
  buffer_.erase(0, bodyStart + *length);
  return message;
}

std::string FrameMessage(std::string_view body) {
  std::string frame = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  frame.append(body);
  return frame;
}

}  // namespace rks::debug
