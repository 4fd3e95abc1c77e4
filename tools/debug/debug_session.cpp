/*
 * Turns debug adapter requests into actions on one launched scenario, and what the run does into
 * events. HandleMessage parses a request, finds its handler by command name and sends the
 * response; handlers report refusals by throwing RequestError. A stop that a handler causes at
 * once is kept in stopAfterResponse_ and sent after the response, while stops of the running
 * script come from Work, which the serving loop calls when NextWork is due. Launch must come
 * first, since it creates run_ and lines_, which nearly all other handlers need; ConfigurationDone
 * then starts the run, once.
 */
#include "tools/debug/debug_session.h"

#include <charconv>
#include <filesystem>
#include <map>
#include <stdexcept>

#include "driver/script_text.h"
#include "headless/virtual_run.h"
#include "player/script/diagnostics.h"
#include "player/script/script_views.h"
#include "tools/debug/run_variables.h"
#include "tools/debug/script_lines.h"

namespace rks::debug {

using Json = nlohmann::json;

namespace {

// The run is shown to the client as a single thread; Threads lists this id and Stopped names it.
constexpr int kThreadId = 1;
// Must not be 0: that is what SetBreakpoints and Source assume when a client sends no reference.
constexpr int kSourceReference = 1;

// A request that cannot be carried out; its text is the error response's message.
class RequestError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Members of the arguments, checked for their type: an absent one gives `fallback`.
template <typename T>
T Get(const Json& object, const char* name, T fallback) {
  // Null counts as absent, and so does any member when `object` is not an object at all.
  if (!object.is_object() || !object.contains(name) || object[name].is_null()) return fallback;
  const Json& value = object[name];
  // bool has to be tested before the integral branch, because it is an integral type too and would
  // otherwise be asked for a number.
  if constexpr (std::is_same_v<T, bool>) {
    if (!value.is_boolean()) throw RequestError(std::string(name) + " must be true or false");
  } else if constexpr (std::is_integral_v<T>) {
    if (!value.is_number_integer())
      throw RequestError(std::string(name) + " must be a whole number");
    const auto number = value.get<int64_t>();
    // The lower bound is compared signed and the upper one unsigned, so that no limit changes its
    // value in a conversion. For uint32_t, -1 fails the first test and 4294967296 the second,
    // instead of being cut down to 0 by the cast.
    if (number < int64_t{std::numeric_limits<T>::min()} ||
        (number > 0 && static_cast<uint64_t>(number) > uint64_t{std::numeric_limits<T>::max()})) {
      throw RequestError(std::string(name) + " is out of range");
    }
    return static_cast<T>(number);
  } else {
    static_assert(std::is_same_v<T, std::string>);
    if (!value.is_string()) throw RequestError(std::string(name) + " must be a string");
  }
  return value.get<T>();
}

// A list given as an array of strings or as one string of items joined by `separator`.
std::string Joined(const Json& object, const char* name, char separator) {
  // Absent and null both give an empty string, which Launch passes on to the option and key
  // parsers like any other text.
  if (!object.contains(name) || object[name].is_null()) return {};
  const Json& value = object[name];
  if (value.is_string()) return value.get<std::string>();
  if (!value.is_array()) throw RequestError(std::string(name) + " must be a string or a list");
  std::string joined;
  // With ',' as separator, ["a", "b"] becomes "a,b", the same text a client could have sent as one
  // string.
  for (const Json& item : value) {
    if (!item.is_string()) throw RequestError(std::string(name) + " must list strings");
    if (!joined.empty()) joined += separator;
    joined += item.get<std::string>();
  }
  return joined;
}

// Cuts spaces only, not tabs or line ends. The result is a view into the caller's text, so that
// text must outlive it.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// A hit condition: "N" or "==N" stops on hit N only, "%N" on every Nth, ">=N" on hit N and
// every hit after it.
bool ParseHitCondition(std::string_view text, rkora::Breakpoint& breakpoint) {
  // Strips an optional operator, then reads one whole number. ">= 3" becomes kFromNth with 3 and
  // "%4" kEachNth with 4, while a bare "5" keeps the starting rule kOnNth. The breakpoint is
  // written only on success.
  text = Trimmed(text);
  rkora::HitRule rule = rkora::HitRule::kOnNth;
  // The two-character "==" has to be tried before "=", or the second sign would be left in front
  // of the number.
  if (text.starts_with("%")) {
    rule = rkora::HitRule::kEachNth;
    text.remove_prefix(1);
  } else if (text.starts_with(">=")) {
    rule = rkora::HitRule::kFromNth;
    text.remove_prefix(2);
  } else if (text.starts_with("==")) {
    text.remove_prefix(2);
  } else if (text.starts_with("=")) {
    text.remove_prefix(1);
  }
  text = Trimmed(text);
  uint32_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // The number must use up the whole text, so "3x" fails; so do 0, since hits count from 1, and a
  // value too big for uint32_t, which from_chars reports in `ec`.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || n == 0) {
    return false;
  }
  breakpoint.hitRule = rule;
  breakpoint.hitCount = n;
  return true;
}

// A data breakpoint's condition: the value it waits for ("5", "=5", "==5", "@3==5"); empty: any
// change.
bool ParseBecomes(std::string_view text, std::string_view variable, std::optional<int16_t>& out) {
  // For variable "@3", the text "@3 == 5" is cut to "== 5", then to "5", and gives 5. `out` is
  // cleared first, so both an empty condition and a failed one leave it without a value; only the
  // return value tells them apart.
  text = Trimmed(text);
  out.reset();
  if (text.empty()) return true;
  if (text.starts_with(variable)) text = Trimmed(text.substr(variable.size()));
  if (text.starts_with("==")) {
    text.remove_prefix(2);
  } else if (text.starts_with("=")) {
    text.remove_prefix(1);
  }
  text = Trimmed(text);
  int16_t value = 0;
  // Parsed straight into the int16_t that a variable is compared with: -5 is accepted, while 40000
  // is out of range and fails rather than wrapping round.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return false;
  out = value;
  return true;
}

// These strings go out as the "reason" of the stopped event and belong to the protocol, so they
// cannot be reworded freely.
const char* ReasonName(StopReason reason) {
  switch (reason) {
    case StopReason::kEntry:
      return "entry";
    case StopReason::kBreakpoint:
      return "breakpoint";
    case StopReason::kData:
      return "data breakpoint";
    case StopReason::kStep:
      return "step";
    case StopReason::kPause:
      return "pause";
  }
  return "pause";
}

// Compares the paths after resolving links and "." or ".." parts, so two spellings of one file
// match. The file need not exist; if a path cannot be resolved, the plain strings decide.
bool SamePath(const std::string& a, const std::string& b) {
  std::error_code error;
  const std::filesystem::path pa = std::filesystem::weakly_canonical(a, error);
  if (error) return a == b;
  const std::filesystem::path pb = std::filesystem::weakly_canonical(b, error);
  if (error) return a == b;
  return pa == pb;
}

using Handlers = std::map<std::string, Json (DebugSession::*)(const Json&, DebugSession::TimePoint),
                          std::less<>>;

}  // namespace

DebugSession::DebugSession(Sender send) : send_(std::move(send)) {}

DebugSession::~DebugSession() = default;

// Responses and events share one counter, so everything sent to the client has to pass through
// here to keep the numbers rising.
void DebugSession::Send(Json message) {
  message["seq"] = ++seq_;
  send_(message);
}

void DebugSession::SendEvent(const std::string& event, Json body) {
  Send({{"type", "event"}, {"event", event}, {"body", std::move(body)}});
}

// Also answers input that was not a proper request: a missing or mistyped "seq" becomes 0 and a
// missing command an empty string, so building the response does not fail on what the client sent.
void DebugSession::Respond(const Json& request, bool success, Json body,
                           const std::string& message) {
  Json response = {{"type", "response"},
                   {"request_seq", request.is_object() && request.contains("seq") &&
                                           request["seq"].is_number_integer()
                                       ? request["seq"].get<int64_t>()
                                       : 0},
                   {"success", success},
                   {"command", request.is_object() && request.contains("command") &&
                                       request["command"].is_string()
                                   ? request["command"].get<std::string>()
                                   : std::string()}};
  // On failure the caller's body is dropped for an error body that repeats the message in the form
  // clients can show to the user.
  if (!success) {
    response["message"] = message;
    body = {{"error", {{"id", 1}, {"format", message}, {"showUser", true}}}};
  }
  // Handlers with nothing to tell return null, and the response then has no "body" member.
  if (!body.is_null()) response["body"] = std::move(body);
  Send(std::move(response));
}

// There is no request to refer to, so an empty object stands in for it and the response carries
// request_seq 0.
void DebugSession::HandleUnreadable(const std::string& why) {
  Respond(Json::object(), false, nullptr, "unreadable message: " + why);
}

void DebugSession::HandleMessage(std::string_view body, TimePoint now) {
  static const Handlers kHandlers = {
      {"initialize", &DebugSession::Initialize},
      {"launch", &DebugSession::Launch},
      {"configurationDone", &DebugSession::ConfigurationDone},
      {"setBreakpoints", &DebugSession::SetBreakpoints},
      {"setExceptionBreakpoints", &DebugSession::SetExceptionBreakpoints},
      {"dataBreakpointInfo", &DebugSession::DataBreakpointInfo},
      {"setDataBreakpoints", &DebugSession::SetDataBreakpoints},
      {"threads", &DebugSession::Threads},
      {"stackTrace", &DebugSession::StackTrace},
      {"scopes", &DebugSession::Scopes},
      {"variables", &DebugSession::Variables},
      {"setVariable", &DebugSession::SetVariable},
      {"evaluate", &DebugSession::Evaluate},
      {"continue", &DebugSession::Continue},
      {"next", &DebugSession::Next},
      {"stepIn", &DebugSession::StepIn},
      {"stepOut", &DebugSession::StepOut},
      {"stepBack", &DebugSession::StepBack},
      {"reverseContinue", &DebugSession::ReverseContinue},
      {"pause", &DebugSession::Pause},
      {"source", &DebugSession::Source},
      {"disconnect", &DebugSession::Disconnect},
  };
  // Without exceptions, a bad text gives a discarded value, which is answered like other bad input
  // instead of ending the session.
  const Json request = Json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (request.is_discarded()) {
    Respond(Json::object(), false, nullptr, "the message is not JSON");
    return;
  }
  // The object test has to come first, because value() throws on anything that is not an object.
  if (!request.is_object() || request.value("type", Json()) != "request" ||
      !request.contains("command") || !request["command"].is_string()) {
    // Responses and events from the client (there are none we ask for) need no answer.
    if (request.is_object() && request.contains("type") &&
        (request["type"] == "response" || request["type"] == "event")) {
      return;
    }
    Respond(request, false, nullptr, "the message is no request");
    return;
  }
  const std::string command = request["command"].get<std::string>();
  const auto handler = kHandlers.find(command);
  if (handler == kHandlers.end()) {
    Respond(request, false, nullptr, "the request \"" + command + "\" is not supported");
    return;
  }
  // A request without arguments gets an empty object, so handlers can look up members without
  // testing for it.
  const Json arguments = request.contains("arguments") ? request["arguments"] : Json::object();
  Json result;
  try {
    if (!arguments.is_object()) throw RequestError("the arguments must be an object");
    result = (this->*handler->second)(arguments, now);
  } catch (const RequestError& error) {
    // A refused request must not be followed by a stopped event.
    stopAfterResponse_.reset();
    Respond(request, false, nullptr, error.what());
    return;
  } catch (const std::exception& error) {
    // A member of the wrong type the handler did not check, or the like.
    Respond(request, false, nullptr, std::string("the request could not be read: ") + error.what());
    return;
  }
  // The response goes out before any event the request caused. After a launch, "initialized"
  // invites the client to send its breakpoints, which is possible only now that there is a run to
  // hold them.
  Respond(request, true, std::move(result));
  // What comes after the response: the events the request brought about.
  if (command == "launch") SendEvent("initialized");
  // Filled by handlers that stop the run within the request itself: ConfigurationDone, StepBack,
  // ReverseContinue and Pause.
  if (stopAfterResponse_) {
    Stopped(*stopAfterResponse_);
    stopAfterResponse_.reset();
  }
}

// Handlers get the run through here, some of them just for the check: before a launch the throw
// becomes an error response.
DebugRun& DebugSession::Run() {
  if (!run_) throw RequestError("no scenario is launched");
  return *run_;
}

// Dereferences run_ unchecked, so it may be called only after a launch. The path and the reference
// both go out because SetBreakpoints and Source accept either one back.
Json DebugSession::SourceJson() const {
  const std::string& program = run_->settings().program;
  return {{"name", std::filesystem::path(program).filename().string()},
          {"path", program},
          {"sourceReference", kSourceReference}};
}

void DebugSession::Output(const std::string& category, const std::string& text,
                          std::optional<uint32_t> pos) {
  Json body = {{"category", category}, {"output", text + "\n"}};
  // A position is added only when there is a run, since the source and the line table exist from
  // the launch on.
  if (pos && run_) {
    body["source"] = SourceJson();
    body["line"] = ClientLine(lines_->LineOf(*pos));
    body["column"] = ClientColumn(lines_->ColumnOf(*pos));
  }
  SendEvent("output", std::move(body));
}

// ---------------------------------------------------------------------------------------------
// Starting

Json DebugSession::Initialize(const Json& arguments, TimePoint) {
  lineBase_ = Get(arguments, "linesStartAt1", true) ? 1 : 0;
  columnBase_ = Get(arguments, "columnsStartAt1", true) ? 1 : 0;
  return {
      {"supportsConfigurationDoneRequest", true},
      {"supportsConditionalBreakpoints", true},
      {"supportsHitConditionalBreakpoints", true},
      {"supportsLogPoints", true},
      {"supportsSetVariable", true},
      {"supportsEvaluateForHovers", true},
      {"supportsDataBreakpoints", true},
      {"supportsStepBack", true},
  };
}

// Reads and checks all settings, loads the scenario, and only then stores the run. Since run_
// stays empty when anything throws, the client can correct its arguments and launch again in the
// same session.
Json DebugSession::Launch(const Json& arguments, TimePoint) {
  if (run_) throw RequestError("a scenario is launched already");
  LaunchSettings settings;
  settings.program = Get(arguments, "program", std::string());
  if (settings.program.empty()) throw RequestError("program (the scenario file) is missing");
  const std::string cwd = Get(arguments, "cwd", std::string());
  // A relative program is taken from the client's cwd, not from the debugger's own: "a/b" with cwd
  // "/w" gives "/w/a/b". An absolute program ignores cwd.
  if (!cwd.empty() && std::filesystem::path(settings.program).is_relative()) {
    settings.program = (std::filesystem::path(cwd) / settings.program).string();
  }
  // Editors find the source by its full path.
  std::error_code ignored;
  const std::filesystem::path absolute = std::filesystem::absolute(settings.program, ignored);
  // The path is empty if it could not be made absolute; the program then stays as it was given.
  if (!absolute.empty()) settings.program = absolute.lexically_normal().string();
  if (arguments.contains("args")) {
    const Json& args = arguments["args"];
    if (args.is_string()) {
      settings.args.push_back(args.get<std::string>());
    } else if (args.is_array()) {
      for (const Json& arg : args) {
        if (!arg.is_string()) throw RequestError("args must list strings");
        settings.args.push_back(arg.get<std::string>());
      }
    } else if (!args.is_null()) {
      throw RequestError("args must be a list of strings");
    }
  }
  std::string error;
  // Lists and single strings are both brought to the comma-separated form that the parser takes.
  if (!rkora::headless::ParseOptionList(Joined(arguments, "options", ','), settings.options,
                                        error)) {
    throw RequestError("options: " + error);
  }
  if (!rkora::headless::ParseKeySpec(Joined(arguments, "keys", ','), settings.keys, error)) {
    throw RequestError("keys: " + error);
  }
  settings.realtime = Get(arguments, "realtime", true);
  // For the seed and the limits, the fallback is the value LaunchSettings starts with, so the
  // defaults are kept in one place.
  settings.seed = Get(arguments, "seed", settings.seed);
  settings.startMs = Get(arguments, "startMs", settings.startMs);
  settings.maxMs = Get(arguments, "maxMs", settings.maxMs);
  settings.maxStatements = Get(arguments, "maxStatements", settings.maxStatements);
  if (settings.maxStatements == 0) throw RequestError("maxStatements must be at least 1");
  stopOnEntry_ = Get(arguments, "stopOnEntry", false);

  auto run = std::make_unique<DebugRun>(std::move(settings));
  // The messages shown during the failed load are joined with "; " into the error, since the run
  // that holds them is destroyed when this throws.
  if (!run->Load()) {
    std::string why;
    for (const auto& [text, caption] : run->messages()) {
      why += (why.empty() ? "" : "; ") + text + " (" + caption + ")";
    }
    throw RequestError(run->settings().program + ": the scenario could not be loaded" +
                       (why.empty() ? std::string() : ": " + why));
  }
  run_ = std::move(run);
  // Built from the loaded player, so it has to follow Load.
  lines_ = std::make_unique<ScriptLines>(run_->player());
  // Messages from loading count as reported already; ReportNewMessages goes on from here.
  messagesReported_ = run_->messages().size();
  // The sink captures `this`, so it may not be called once the session is gone.
  run_->driver().breakpoints().set_log_sink(
      [this](const rkora::LogEntry& entry) { Output("console", entry.text, entry.position); });
  return nullptr;
}

Json DebugSession::ConfigurationDone(const Json&, TimePoint now) {
  DebugRun& run = Run();
  // A second start is refused, as the run would otherwise be started over while it is under way.
  if (configured_) throw RequestError("the run has started already");
  configured_ = true;
  run.Start(stopOnEntry_, now);
  // With stopOnEntry the run may be stopped as soon as Start returns. The client is told after the
  // response, not in the middle of it.
  if (run.stopped()) stopAfterResponse_ = StopReason::kEntry;
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Breakpoints

Json DebugSession::SetBreakpoints(const Json& arguments, TimePoint) {
  // Each request carries the complete list for one source, so the old line breakpoints are removed
  // and the new ones added. The answer has one entry for every breakpoint asked for, in the same
  // order, including those that could not be set.
  DebugRun& run = Run();
  const Json source = arguments.value("source", Json::object());
  const std::string path = Get(source, "path", std::string());
  const int reference = Get(source, "sourceReference", 0);
  const bool ours =
      reference == kSourceReference || (!path.empty() && SamePath(path, run.settings().program));
  rkora::Breakpoints& breakpoints = run.driver().breakpoints();
  const Json requested = arguments.value("breakpoints", Json::array());
  if (!requested.is_array()) throw RequestError("breakpoints must be a list");

  Json answered = Json::array();
  // A request for some other file leaves the scenario's breakpoints alone; its entries are all
  // answered as unverified.
  if (ours) {
    while (!breakpoints.all().empty()) breakpoints.Remove(breakpoints.all().size() - 1);
    // Kept parallel to the breakpoints: entry i is the client id of breakpoint i, which is how
    // Stopped turns a stop's index into an id. The two must be cleared and filled together.
    lineBreakpointIds_.clear();
  }
  for (const Json& wanted : requested) {
    Json answer = {{"id", nextBreakpointId_++}, {"verified", false}};
    if (!ours) {
      answer["message"] = "not the launched scenario's script";
      answered.push_back(answer);
      continue;
    }
    const int64_t clientLine = Get(wanted, "line", int64_t{-1});
    // A missing line is read as -1 and so stays negative with either base, which is answered as
    // having no statement.
    const int64_t line = clientLine - lineBase_;
    // The range is checked before the cast to uint32_t, where a negative line would turn into a
    // huge one. A line without a statement moves on to the next that has one.
    const std::optional<uint32_t> snapped =
        line < 0 || line >= lines_->lineCount()
            ? std::nullopt
            : lines_->StatementLine(static_cast<uint32_t>(line));
    if (!snapped) {
      answer["message"] = "no statement on or after this line";
      answered.push_back(answer);
      continue;
    }
    rkora::Breakpoint breakpoint{.line = *snapped};
    breakpoint.condition = Get(wanted, "condition", std::string());
    breakpoint.logMessage = Get(wanted, "logMessage", std::string());
    const std::string hitCondition = Get(wanted, "hitCondition", std::string());
    std::string problem;
    // The first problem found is the one reported: the hit condition is parsed only if the
    // condition is sound.
    if (!breakpoint.condition.empty()) {
      problem = rkora::ScriptTextError(run.player(), breakpoint.condition, /*condition=*/true);
      if (!problem.empty()) problem = "condition " + problem;
    }
    if (problem.empty() && !hitCondition.empty() && !ParseHitCondition(hitCondition, breakpoint)) {
      problem = "hit condition: write N (on hit N), ==N, %N (every Nth) or >=N (from hit N on)";
    }
    // The line sent back is the one the breakpoint was moved to, so the editor can shift its
    // marker, even when a condition is then refused.
    answer["line"] = ClientLine(*snapped);
    answer["source"] = SourceJson();
    if (!problem.empty()) {
      answer["message"] = problem;
      answered.push_back(answer);
      continue;
    }
    // The id is stored only if Add took the breakpoint; storing it regardless would shift the
    // indexes of all later ones.
    if (breakpoints.Add(std::move(breakpoint))) {
      lineBreakpointIds_.push_back(answer["id"].get<int>());
      answer["verified"] = true;
    }
    answered.push_back(answer);
  }
  run.UpdateArming();
  return {{"breakpoints", answered}};
}

// Initialize announces no exception filters, so there is nothing to set, but a client that sends
// the request still gets a success.
Json DebugSession::SetExceptionBreakpoints(const Json&, TimePoint) {
  return {{"breakpoints", Json::array()}};
}

Json DebugSession::DataBreakpointInfo(const Json& arguments, TimePoint) {
  Run();
  const std::string name = Get(arguments, "name", std::string());
  // Without a reference the name is taken to be a script variable, so an expression such as "@3"
  // can be watched directly.
  const int reference = Get(arguments, "variablesReference", static_cast<int>(kScriptVariables));
  if (reference == kScriptVariables) {
    if (const std::optional<uint16_t> number = VariableNumber(Trimmed(name))) {
      // The id is rebuilt from the number, so it has no stray spaces and SetDataBreakpoints can
      // read it back with VariableNumber.
      const std::string variable = "@" + std::to_string(*number);
      return {{"dataId", variable},
              {"description", "when " + variable + " changes"},
              {"accessTypes", Json::array({"write"})},
              {"canPersist", true}};
    }
  }
  // A null dataId tells the client that this cannot be watched. It is an answer and not an error,
  // so the request succeeds.
  return {{"dataId", nullptr}, {"description", "only the variables @0-@1023 can be watched"}};
}

Json DebugSession::SetDataBreakpoints(const Json& arguments, TimePoint) {
  DebugRun& run = Run();
  rkora::Breakpoints& breakpoints = run.driver().breakpoints();
  const Json requested = arguments.value("breakpoints", Json::array());
  if (!requested.is_array()) throw RequestError("breakpoints must be a list");
  while (!breakpoints.data().empty()) breakpoints.RemoveData(breakpoints.data().size() - 1);
  // Parallel to the data breakpoints, as lineBreakpointIds_ is to the line breakpoints.
  dataBreakpointIds_.clear();
  Json answered = Json::array();
  for (const Json& wanted : requested) {
    Json answer = {{"id", nextBreakpointId_++}, {"verified", false}};
    const std::string dataId = Get(wanted, "dataId", std::string());
    const std::optional<uint16_t> number = VariableNumber(dataId);
    rkora::DataBreakpoint breakpoint;
    if (!number) {
      answer["message"] = "\"" + dataId + "\" is no variable @0-@1023";
    } else if (!ParseBecomes(Get(wanted, "condition", std::string()), dataId, breakpoint.becomes)) {
      answer["message"] = "condition: write the value to stop at (5, ==5 or " + dataId + "==5)";
    } else {
      breakpoint.variable = *number;
      breakpoints.AddData(breakpoint, run.player());
      dataBreakpointIds_.push_back(answer["id"].get<int>());
      answer["verified"] = true;
    }
    answered.push_back(answer);
  }
  run.UpdateArming();
  return {{"breakpoints", answered}};
}

// ---------------------------------------------------------------------------------------------
// The stopped run

Json DebugSession::Threads(const Json&, TimePoint) {
  return {{"threads", Json::array({{{"id", kThreadId}, {"name", "scenario"}}})}};
}

Json DebugSession::StackTrace(const Json& arguments, TimePoint) {
  DebugRun& run = Run();
  const rkora::Player& player = run.player();
  // The statement the run stands before, then the calls it is inside, innermost first.
  std::vector<std::pair<std::string, uint32_t>> frames;
  // Frame 0 is the cursor itself, so there is a frame to show even outside any call and after the
  // end.
  frames.emplace_back(run.ended() ? "(ended)" : lines_->WordAt(player.cursor), player.cursor);
  const std::vector<uint32_t> calls = rkora::OpenCalls(player);
  // Walked backwards to put the innermost call first; each frame points to where its call returns
  // to.
  for (auto back = calls.rbegin(); back != calls.rend(); ++back) {
    frames.emplace_back("call, back to line " + std::to_string(ClientLine(lines_->LineOf(*back))),
                        *back);
  }
  const auto start = Get(arguments, "startFrame", uint32_t{0});
  const auto levels = Get(arguments, "levels", uint32_t{0});
  Json list = Json::array();
  // levels 0 asks for all frames. The sum is made in 64 bits: start 5 with levels 4294967295 would
  // wrap to 4 in 32 bits and give an empty list.
  const uint64_t end = levels == 0 ? frames.size() : uint64_t{start} + levels;
  for (size_t i = start; i < frames.size() && i < end; ++i) {
    // Keeps the position within the script's length before it is looked up as a line and column.
    const uint32_t pos = std::min<uint32_t>(frames[i].second, player.scriptLength);
    // The id is the index in the full stack, not in the part asked for, so a frame keeps its id
    // however the client pages. totalFrames likewise counts the whole stack.
    list.push_back({{"id", i},
                    {"name", frames[i].first},
                    {"source", SourceJson()},
                    {"line", ClientLine(lines_->LineOf(pos))},
                    {"column", ClientColumn(lines_->ColumnOf(pos))}});
  }
  return {{"stackFrames", list}, {"totalFrames", frames.size()}};
}

// The frame asked about is not looked at: the scopes are the same for every frame.
Json DebugSession::Scopes(const Json&, TimePoint) {
  Run();
  return {{"scopes", ScopesJson()}};
}

Json DebugSession::Variables(const Json& arguments, TimePoint) {
  DebugRun& run = Run();
  const int reference = Get(arguments, "variablesReference", 0);
  const auto start = Get(arguments, "start", uint32_t{0});
  const auto count = Get(arguments, "count", uint32_t{0});
  // An absent start or count is passed on as 0. The line base goes along so that lines shown as
  // variables count the way the client does.
  return {{"variables", VariablesJson(run, *lines_, lineBase_, reference, start, count)}};
}

Json DebugSession::SetVariable(const Json& arguments, TimePoint) {
  DebugRun& run = Run();
  if (!run.stopped()) throw RequestError("variables can be set while the run is stopped");
  const SetOutcome outcome = SetVariableValue(run, Get(arguments, "variablesReference", 0),
                                              Get(arguments, "name", std::string()),
                                              Get(arguments, "value", std::string()));
  if (!outcome.error.empty()) throw RequestError(outcome.error);
  // Returns the value reported by the setter and not the text the client typed, so the editor
  // shows what was stored.
  return {{"value", outcome.value}};
}

Json DebugSession::Evaluate(const Json& arguments, TimePoint) {
  DebugRun& run = Run();
  const std::string expression = Get(arguments, "expression", std::string());
  rkora::Player& player = run.player();
  // An expression, else a condition ("@3>100"), as a breakpoint's would read.
  const std::string problem = rkora::ScriptTextError(player, expression, /*condition=*/false);
  int32_t value = 0;
  if (problem.empty()) {
    value = rkora::EvaluateExpressionText(player, expression).value;
  } else if (rkora::ScriptTextError(player, expression, /*condition=*/true).empty()) {
    value = rkora::EvaluateConditionText(player, expression).value;
  } else {
    throw RequestError(problem);
  }
  // Reference 0 means the result has nothing to expand.
  return {{"result", std::to_string(value)}, {"variablesReference", 0}};
}

// ---------------------------------------------------------------------------------------------
// Running

Json DebugSession::Continue(const Json&, TimePoint now) {
  // Only sets the run going. The next stop is found later by Work and sent as an event of its own;
  // the same holds for the three forward steps below.
  Run().Continue(now);
  return {{"allThreadsContinued", true}};
}

Json DebugSession::Next(const Json&, TimePoint now) {
  Run().Step(StepKind::kOver, now);
  return nullptr;
}

Json DebugSession::StepIn(const Json&, TimePoint now) {
  Run().Step(StepKind::kIn, now);
  return nullptr;
}

Json DebugSession::StepOut(const Json&, TimePoint now) {
  Run().Step(StepKind::kOut, now);
  return nullptr;
}

Json DebugSession::StepBack(const Json&, TimePoint) {
  std::string error;
  // Going back finishes within the call, unlike a forward step, so the reason is known here and
  // the stop is queued to follow the response. No reason means it could not be done, and `error`
  // says why.
  const std::optional<StopReason> reason = Run().StepBack(error);
  if (!reason) throw RequestError(error);
  stopAfterResponse_ = *reason;
  return nullptr;
}

Json DebugSession::ReverseContinue(const Json&, TimePoint) {
  std::string error;
  // Works like StepBack, but the reason can differ with where the run came to rest, so it is
  // passed on as returned.
  const std::optional<StopReason> reason = Run().ReverseContinue(error);
  if (!reason) throw RequestError(error);
  stopAfterResponse_ = *reason;
  return nullptr;
}

Json DebugSession::Pause(const Json&, TimePoint) {
  // Stopped already (or ended): nothing to do, and no stop to report.
  if (Run().Pause()) stopAfterResponse_ = StopReason::kPause;
  return nullptr;
}

Json DebugSession::Source(const Json& arguments, TimePoint) {
  Run();
  int reference = Get(arguments, "sourceReference", 0);
  if (arguments.contains("source")) {
    // A reference inside "source" overrides the one beside it, and a path that matches the program
    // overrides both.
    reference = Get(arguments["source"], "sourceReference", reference);
    const std::string path = Get(arguments["source"], "path", std::string());
    if (!path.empty() && SamePath(path, run_->settings().program)) reference = kSourceReference;
  }
  if (reference != kSourceReference) throw RequestError("no such source");
  // The text comes from the same line table that all reported positions are worked out with, so
  // lines and columns fit it.
  return {{"content", lines_->Text()}, {"mimeType", "text/x-rks"}};
}

Json DebugSession::Disconnect(const Json&, TimePoint) {
  // Only sets the flag: HandleMessage still sends the response, and the serving loop ends when it
  // next asks finished().
  finished_ = true;
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Events of the run

void DebugSession::Stopped(StopReason reason) {
  Json body = {
      {"reason", ReasonName(reason)}, {"threadId", kThreadId}, {"allThreadsStopped", true}};
  // Tells which breakpoint was hit. Its index is read only for the two breakpoint reasons, and
  // only if the id list reaches that far.
  const rkora::BreakpointStop& stop = run_->breakStop();
  if (reason == StopReason::kBreakpoint && stop.index < lineBreakpointIds_.size()) {
    body["hitBreakpointIds"] = Json::array({lineBreakpointIds_[stop.index]});
  }
  if (reason == StopReason::kData && stop.index < dataBreakpointIds_.size()) {
    body["hitBreakpointIds"] = Json::array({dataBreakpointIds_[stop.index]});
    // The index was checked against dataBreakpointIds_, which has one entry per data breakpoint,
    // so it is valid here too.
    const uint16_t variable = run_->driver().breakpoints().data()[stop.index].variable;
    body["description"] = "@" + std::to_string(variable) + " changed from " +
                          std::to_string(stop.before) + " to " + std::to_string(stop.after);
  }
  SendEvent("stopped", std::move(body));
}

void DebugSession::ReportNewMessages() {
  const auto& shown = run_->messages();
  // The counter is a member, so each message is sent once, however often this is called.
  for (; messagesReported_ < shown.size(); ++messagesReported_) {
    const auto& [text, caption] = shown[messagesReported_];
    Output("stderr", caption + ": " + text);
  }
}

void DebugSession::Ended() {
  // Guards against a second set of exit events, as clients expect the end of a run once.
  if (endReported_) return;
  endReported_ = true;
  const rkora::Player& player = run_->player();
  const std::string file = std::filesystem::path(run_->settings().program).filename().string();
  // With the file name in front, each diagnostic begins with "name:". Those that contain "script
  // error" go to stderr, where clients can make them stand out.
  for (const std::string& line : rkora::DescribeDiagnostics(player)) {
    const bool error = line.find("script error") != std::string::npos;
    Output(error ? "stderr" : "console", file + ":" + line);
  }
  Output("console", "The run ended (" +
                        std::string(rkora::headless::RunEndName(run_->endReason())) + ") after " +
                        std::to_string(run_->ticks()) + " ticks.");
  // The exit code is 1 only when the run ended with an error; every other end counts as success.
  // This follows the output above, so the client has the whole text before it learns of the end.
  SendEvent("exited", {{"exitCode", run_->endReason() == rkora::RunEnd::kError ? 1 : 0}});
  // finished_ is left alone: the client can still ask about the ended run until it disconnects.
  SendEvent("terminated");
}

void DebugSession::Work(TimePoint now) {
  // Before a launch there is nothing to do.
  if (!run_) return;
  const RunEvent event = run_->Work(now);
  // Sent before the stop or the end, so the client sees what the script reported ahead of the
  // event that follows from it.
  ReportNewMessages();
  if (event.kind == RunEvent::Kind::kStopped) Stopped(event.reason);
  if (event.kind == RunEvent::Kind::kEnded) Ended();
}

std::optional<DebugSession::TimePoint> DebugSession::NextWork() const {
  // No time means that the serving loop waits for the next message without a limit.
  if (!run_ || finished_) return std::nullopt;
  return run_->NextWork();
}

}  // namespace rks::debug
