/*
 * Starts the adapter as a child on two pipes, or takes over a connected socket, and exchanges
 * framed JSON with it. Nothing is read in the background: bytes are fetched while a caller waits,
 * gather in buffer_ until a frame is whole, and are then parsed. A message other than the one
 * waited for goes to pending_, which later waits search first, so responses and events can be
 * asked for in another order than they came. Each wait sets the deadline that the reads below it
 * keep, and a failed read or write throws.
 */
#include "tests/tools/debug/dap_client.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace rks::test {

namespace {

// Far longer than any of the tests' runs takes, even under the sanitizers.
constexpr std::chrono::seconds kPatience{60};

}  // namespace

DapClient::DapClient(const std::string& program, const std::vector<std::string>& arguments) {
  // Named from the child's side: in becomes its standard input, out its standard output.
  int in[2], out[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe failed");
  child_ = ::fork();
  if (child_ == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::close(in[0]), ::close(in[1]), ::close(out[0]), ::close(out[1]);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  // With the child's ends closed here, a read sees the end of the stream once the adapter has
  // exited.
  to_ = in[1];
  from_ = out[0];
  ::signal(SIGPIPE, SIG_IGN);
}

DapClient::DapClient(int socket) : to_(socket), from_(socket) {
  ::signal(SIGPIPE, SIG_IGN);
}

DapClient::~DapClient() {
  if (to_ >= 0 || child_ > 0) Finish();
}

void DapClient::SendRaw(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(to_, bytes.data() + done, bytes.size() - done);
    // SIGPIPE is ignored, so writing to an adapter that has exited returns -1 instead of ending
    // the test program.
    if (n <= 0) throw std::runtime_error("the adapter stopped reading");
    done += static_cast<size_t>(n);
  }
}

int64_t DapClient::Send(const std::string& command, const Json& arguments) {
  // The first seq is 1, which leaves 0 for responses that answer no request.
  const Json request = {
      {"seq", ++seq_}, {"type", "request"}, {"command", command}, {"arguments", arguments}};
  const std::string body = request.dump();
  SendRaw("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  return seq_;
}

void DapClient::ReadMore() {
  pollfd input{from_, POLLIN, 0};
  // Worked out anew for each read, so a trickle of small pieces cannot stretch the wait.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline_ - std::chrono::steady_clock::now());
  if (left.count() <= 0 || ::poll(&input, 1, static_cast<int>(left.count())) <= 0) {
    throw std::runtime_error("no message from the adapter in time");
  }
  char chunk[65536];
  const ssize_t n = ::read(from_, chunk, sizeof chunk);
  if (n <= 0) throw std::runtime_error("the adapter closed its output");
  buffer_.append(chunk, static_cast<size_t>(n));
}

DapClient::Json DapClient::ReadMessage() {
  for (;;) {
    const size_t end = buffer_.find("\r\n\r\n");
    if (end != std::string::npos) {
      const size_t at = buffer_.find("Content-Length: ");
      if (at != 0) throw std::runtime_error("a frame without Content-Length: " + buffer_);
      // The field name takes 16 characters. For "Content-Length: 25" the header ends at 18, the
      // digits are the 2 characters from 16, the body starts at 22 and the frame is 47 bytes long.
      const size_t length = std::stoul(buffer_.substr(16, end - 16));
      if (buffer_.size() >= end + 4 + length) {
        Json message = Json::parse(buffer_.substr(end + 4, length));
        buffer_.erase(0, end + 4 + length);
        return message;
      }
    }
    ReadMore();
  }
}

DapClient::Json DapClient::WaitResponse(int64_t seq) {
  deadline_ = std::chrono::steady_clock::now() + kPatience;
  for (auto it = pending_.begin(); it != pending_.end(); ++it) {
    if ((*it)["type"] == "response" && (*it)["request_seq"] == seq) {
      Json response = *it;
      pending_.erase(it);
      return response;
    }
  }
  for (;;) {
    Json message = ReadMessage();
    if (message["type"] == "response" && message["request_seq"] == seq) return message;
    pending_.push_back(std::move(message));
  }
}

DapClient::Json DapClient::Request(const std::string& command, const Json& arguments) {
  return WaitResponse(Send(command, arguments));
}

// An event that came before the call counts too, so a test has to take each "stopped" before it
// waits for the next.
DapClient::Json DapClient::WaitEvent(const std::string& name) {
  deadline_ = std::chrono::steady_clock::now() + kPatience;
  for (auto it = pending_.begin(); it != pending_.end(); ++it) {
    if ((*it)["type"] == "event" && (*it)["event"] == name) {
      Json event = *it;
      pending_.erase(it);
      return event;
    }
  }
  for (;;) {
    Json message = ReadMessage();
    if (message["type"] == "event" && message["event"] == name) return message;
    pending_.push_back(std::move(message));
  }
}

// Reads nothing new: call it after waiting for a message that the adapter sends later than these
// events.
std::vector<DapClient::Json> DapClient::TakeEvents(const std::string& name) {
  std::vector<Json> taken;
  for (auto it = pending_.begin(); it != pending_.end();) {
    if ((*it)["type"] == "event" && (*it)["event"] == name) {
      taken.push_back(*it);
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  return taken;
}

int DapClient::Finish() {
  if (to_ >= 0) ::close(to_);
  // A socket serves both directions and must be closed once; a second close could hit a descriptor
  // reused since.
  if (from_ >= 0 && from_ != to_) ::close(from_);
  to_ = from_ = -1;
  if (child_ <= 0) return 0;
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(child_, &status, WNOHANG);
    if (done == child_) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, &status, 0);
      child_ = -1;
      return -1;
    }
    ::usleep(1000);
  }
  // Marks the child as reaped, so that the destructor does not wait for it again.
  child_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace rks::test
