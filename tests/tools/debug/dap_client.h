// A Debug Adapter Protocol client for the tests: `rks debug` run as a child process, spoken to
// in framed JSON over pipes (or a connected socket). Every wait has a deadline and fails the
// test when it passes, so that a fault shows as a failure, never as a test that hangs.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <deque>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace rks::test {

class DapClient {
 public:
  using Json = nlohmann::json;

  // Runs `program` with `arguments` and speaks to it on its standard input and output.
  DapClient(const std::string& program, const std::vector<std::string>& arguments);
  // Speaks to a socket that is already connected.
  explicit DapClient(int socket);
  ~DapClient();
  DapClient(const DapClient&) = delete;
  DapClient& operator=(const DapClient&) = delete;

  // Sends a request; its seq.
  int64_t Send(const std::string& command, const Json& arguments = Json::object());
  // Sends bytes as they are (a malformed frame).
  void SendRaw(const std::string& bytes);
  // Sends a request and waits for its response; the events before it are kept for WaitEvent.
  Json Request(const std::string& command, const Json& arguments = Json::object());
  // The response to request `seq` (or, with seq 0, the next response to no request).
  Json WaitResponse(int64_t seq);
  // The next event named `name`, the events before it kept aside (and returned by Events).
  Json WaitEvent(const std::string& name);
  // The events of this name seen so far and not yet waited for, taken away.
  std::vector<Json> TakeEvents(const std::string& name);
  // Closes our end and waits for the adapter to exit: its exit status (-1 when it had to be
  // killed, or did not exit normally).
  int Finish();

 private:
  Json ReadMessage();
  void ReadMore();

  pid_t child_ = -1;
  int to_ = -1;    // what we write
  int from_ = -1;  // what we read
  int64_t seq_ = 0;
  std::string buffer_;
  std::deque<Json> pending_;  // messages read but not yet asked for
  std::chrono::steady_clock::time_point deadline_;
};

}  // namespace rks::test
