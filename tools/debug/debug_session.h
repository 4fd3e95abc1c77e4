// One debug session of the Debug Adapter Protocol: the requests of an editor answered on one run
// of one scenario, and the events of that run (stops, log points, script errors, its end).
//
// The session neither reads nor writes: its server hands it each message as it arrives and
// sends what it gives back, and calls Work whenever NextWork says the run has something to do.
// Every request is answered: one it cannot carry out (unknown, malformed, or out of place) gets
// an error response that says why.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/debug/debug_run.h"

namespace rks::debug {

class ScriptLines;

class DebugSession {
 public:
  using Json = nlohmann::json;
  using TimePoint = std::chrono::steady_clock::time_point;
  using Sender = std::function<void(const Json& message)>;

  explicit DebugSession(Sender send);
  ~DebugSession();
  DebugSession(const DebugSession&) = delete;
  DebugSession& operator=(const DebugSession&) = delete;

  // One message's JSON text, as the framing handed it out.
  void HandleMessage(std::string_view body, TimePoint now);
  // A frame that could not be read at all: an error response to no request.
  void HandleUnreadable(const std::string& why);

  void Work(TimePoint now);
  std::optional<TimePoint> NextWork() const;
  // The client said disconnect: the server may close.
  bool finished() const { return finished_; }

 private:
  using Handler = Json (DebugSession::*)(const Json& arguments, TimePoint now);

  void Send(Json message);
  void SendEvent(const std::string& event, Json body = Json::object());
  void Respond(const Json& request, bool success, Json body, const std::string& message = {});
  void Output(const std::string& category, const std::string& text,
              std::optional<uint32_t> pos = {});

  DebugRun& Run();
  Json SourceJson() const;
  uint32_t ClientLine(uint32_t line) const { return line + lineBase_; }
  uint32_t ClientColumn(uint32_t column) const { return column + columnBase_; }
  void Stopped(StopReason reason);
  void Ended();
  void ReportNewMessages();

  Json Initialize(const Json& arguments, TimePoint now);
  Json Launch(const Json& arguments, TimePoint now);
  Json ConfigurationDone(const Json& arguments, TimePoint now);
  Json SetBreakpoints(const Json& arguments, TimePoint now);
  Json SetExceptionBreakpoints(const Json& arguments, TimePoint now);
  Json DataBreakpointInfo(const Json& arguments, TimePoint now);
  Json SetDataBreakpoints(const Json& arguments, TimePoint now);
  Json Threads(const Json& arguments, TimePoint now);
  Json StackTrace(const Json& arguments, TimePoint now);
  Json Scopes(const Json& arguments, TimePoint now);
  Json Variables(const Json& arguments, TimePoint now);
  Json SetVariable(const Json& arguments, TimePoint now);
  Json Evaluate(const Json& arguments, TimePoint now);
  Json Continue(const Json& arguments, TimePoint now);
  Json Next(const Json& arguments, TimePoint now);
  Json StepIn(const Json& arguments, TimePoint now);
  Json StepOut(const Json& arguments, TimePoint now);
  Json StepBack(const Json& arguments, TimePoint now);
  Json ReverseContinue(const Json& arguments, TimePoint now);
  Json Pause(const Json& arguments, TimePoint now);
  Json Source(const Json& arguments, TimePoint now);
  Json Disconnect(const Json& arguments, TimePoint now);

  Sender send_;
  int64_t seq_ = 0;
  uint32_t lineBase_ = 1;  // what the client counts its first line and column as
  uint32_t columnBase_ = 1;
  std::unique_ptr<DebugRun> run_;
  std::unique_ptr<ScriptLines> lines_;
  bool stopOnEntry_ = false;
  std::optional<StopReason> stopAfterResponse_;  // a stop a request made, told after its answer
  bool configured_ = false;
  bool finished_ = false;
  bool endReported_ = false;
  size_t messagesReported_ = 0;  // message boxes already sent as output
  int nextBreakpointId_ = 1;
  std::vector<int> lineBreakpointIds_;  // the id of each of the driver's breakpoints, in order
  std::vector<int> dataBreakpointIds_;  // and of each data breakpoint
};

}  // namespace rks::debug
