/*
 * Runs debug sessions over file descriptors: ServeSession holds one conversation, and
 * ServeLoopback accepts TCP clients and passes each one's socket to it as both input and output.
 * Everything happens on the calling thread. Each turn of the session loop waits in poll until
 * bytes arrive or the run's next work is due, hands complete messages to the DebugSession, then
 * lets the run work. Answers and events leave through the sender given to the session, whose
 * `writable` flag also ends the loop.
 */
#include "tools/debug/debug_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "tools/debug/debug_session.h"
#include "tools/debug/message_framing.h"

namespace rks::debug {

namespace {

using Clock = std::chrono::steady_clock;

// Writes all of `bytes`; false when the other end is gone.
bool WriteAll(int fd, std::string_view bytes) {
  // A pipe or socket may take only part of the bytes, so the written part is cut off and the rest
  // tried again.
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Milliseconds to wait in poll for the run's next piece of work (-1: until a message comes).
int PollTimeout(const std::optional<Clock::time_point>& next) {
  if (!next) return -1;
  const Clock::time_point now = Clock::now();
  if (*next <= now) return 0;
  // Rounded up: 0.4 ms left gives 1, where rounding down would give 0 and make the loop spin until
  // the time came.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - now).count();
  // Waking after at most a second is harmless, as ServeSession checks the due time again before it
  // works.
  return static_cast<int>(std::min<int64_t>(wait, 1000));
}

}  // namespace

int ServeSession(int in, int out) {
  // A client that goes away mid-write is an ended session, not a signal that kills the process.
  std::signal(SIGPIPE, SIG_IGN);
  bool writable = true;
  DebugSession session([&](const nlohmann::json& message) {
    if (!writable) return;
    // dump throws by default on text that is not valid UTF-8; with `replace` the message still
    // goes out.
    const std::string body = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    writable = WriteAll(out, FrameMessage(body));
  });
  MessageReader reader;
  std::array<char, 65536> buffer{};
  while (writable && !session.finished()) {
    pollfd input{in, POLLIN, 0};
    const int ready = ::poll(&input, 1, PollTimeout(session.NextWork()));
    if (ready < 0 && errno != EINTR) return 2;
    if (ready > 0) {
      const ssize_t n = ::read(in, buffer.data(), buffer.size());
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) break;  // the client closed its end
      reader.Feed(std::string_view(buffer.data(), static_cast<size_t>(n)));
      // One read can bring several messages or only part of one, so the reader is drained after
      // every Feed.
      while (std::optional<FramedMessage> message = reader.Next()) {
        if (message->error.empty()) {
          session.HandleMessage(message->body, Clock::now());
        } else {
          session.HandleUnreadable(message->error);
        }
        if (session.finished()) break;
      }
    }
    // Asked again here, since the messages just handled may have changed when the run is next due.
    const std::optional<Clock::time_point> next = session.NextWork();
    if (next && *next <= Clock::now()) session.Work(Clock::now());
  }
  return 0;
}

int ServeLoopback(uint16_t port) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) {
    std::fprintf(stderr, "rks debug: cannot open a socket: %s\n", std::strerror(errno));
    return 2;
  }
  const int on = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 1) != 0) {
    std::fprintf(stderr, "rks debug: cannot listen on 127.0.0.1:%u: %s\n", port,
                 std::strerror(errno));
    ::close(listener);
    return 2;
  }
  // With port 0 the system picks the port, so the real number is read back before it is announced.
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  std::fprintf(stderr, "rks debug: listening on 127.0.0.1:%u\n", ntohs(address.sin_port));
  std::fflush(stderr);
  for (;;) {
    const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      std::fprintf(stderr, "rks debug: accept failed: %s\n", std::strerror(errno));
      ::close(listener);
      return 2;
    }
    ServeSession(client, client);
    ::close(client);
  }
}

}  // namespace rks::debug
