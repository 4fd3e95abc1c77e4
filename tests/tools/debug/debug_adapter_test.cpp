// rks debug, spoken to as an editor speaks to it: framed JSON over pipes (and a loopback
// socket), on small scenarios run as fast as they go.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/scenario_writer.h"
#include "tests/tools/debug/dap_client.h"
#include "tests/tools/tool_fixtures.h"

namespace rks {
namespace {

using Json = nlohmann::json;
using test::DapClient;

// The lines of the script, counted from its "RKORA" line (1); the body starts on line 5.
constexpr const char* kBody =
    "=@1,0\r\n"       // 5
    "; counting\r\n"  // 6
    "[l10\r\n"        // 7
    "+@1,1\r\n"       // 8
    "=@2,@1\r\n"      // 9
    "]\r\n"           // 10
    "call 20\r\n"     // 11
    "=@3,7 \\\r\n"    // 12
    "#20 =@4,1\r\n"   // 13
    "ret\r\n";        // 14

// Gives each test its own folder, its own counting.rks and its own running adapter. A test calls
// Launch, sets its breakpoints and then sends configurationDone, so that the breakpoints are in
// place before the run begins. The helpers fail the test through gtest, but a failed assertion in
// Launch returns from Launch alone.
class DebugAdapterTest : public ::testing::Test {
 protected:
  // The adapter is already running here, as a member is built before this body. That does no harm,
  // because it learns the path of the scenario from the launch request; a test may therefore also
  // rewrite the file before it calls Launch.
  DebugAdapterTest() {
    const rkora::test::Bytes file = rkora::test::Scenario(rkora::test::Script({}, kBody)).Build();
    test::WriteText(scenario, std::string(file.begin(), file.end()));
  }

  // initialize and launch, as fast as it goes; the initialized event is waited for.
  void Launch(DapClient& client, Json extra = Json::object()) {
    const Json init = client.Request("initialize", {{"adapterID", "rks"}});
    ASSERT_TRUE(init["success"]) << init;
    Json arguments = {{"program", scenario}, {"realtime", false}};
    // Values in extra replace the defaults above, so a test can ask for real time with
    // {"realtime", true}.
    arguments.update(extra);
    const Json launched = client.Request("launch", arguments);
    ASSERT_TRUE(launched["success"]) << launched;
    client.WaitEvent("initialized");
  }
  // The list replaces the breakpoints set before for this source; an empty one clears them.
  Json Breakpoints(DapClient& client, const Json& list) {
    return client.Request("setBreakpoints",
                          {{"source", {{"path", scenario}}}, {"breakpoints", list}});
  }
  // Frame 0 is the innermost, the statement at which the run has stopped.
  static Json TopFrame(DapClient& client) {
    const Json trace = client.Request("stackTrace", {{"threadId", 1}});
    return trace["body"]["stackFrames"][0];
  }
  // Asks for one entry of the variables scope, starting at index n. The name in the answer is
  // checked as well, so a shifted index shows up as such and not as a puzzling value. Values come
  // as text, hence the string.
  static std::string Variable(DapClient& client, int n) {
    const Json got =
        client.Request("variables", {{"variablesReference", 1}, {"start", n}, {"count", 1}});
    EXPECT_EQ(got["body"]["variables"][0]["name"], "@" + std::to_string(n));
    return got["body"]["variables"][0]["value"];
  }

  // The order matters: scenario is built from dir, and client, declared last, is destroyed first,
  // so the adapter has ended before the folder goes.
  test::ScratchFolder dir;
  std::string scenario = dir / "counting.rks";
  DapClient client{RKS_BINARY, {"debug"}};
};

TEST_F(DebugAdapterTest, InitializeAdvertisesWhatTheAdapterDoes) {
  const Json init = client.Request("initialize", {{"adapterID", "rks"}});
  ASSERT_TRUE(init["success"]);
  for (const char* capability :
       {"supportsConfigurationDoneRequest", "supportsConditionalBreakpoints",
        "supportsHitConditionalBreakpoints", "supportsLogPoints", "supportsSetVariable",
        "supportsEvaluateForHovers", "supportsDataBreakpoints", "supportsStepBack"}) {
    EXPECT_EQ(init["body"][capability], true) << capability;
  }
  // The adapter has to leave by itself after a disconnect; Finish would report -1 if it had to be
  // killed.
  EXPECT_TRUE(client.Request("disconnect")["success"]);
  EXPECT_EQ(client.Finish(), 0);
}

TEST_F(DebugAdapterTest, BreakpointsSnapToTheNextStatementLine) {
  Launch(client);
  const Json answer = Breakpoints(client, Json::array({{{"line", 2}},
                                                       {{"line", 6}},
                                                       {{"line", 9}},
                                                       {{"line", 99}},
                                                       {{"line", 8}, {"condition", "@1 ? 3"}},
                                                       {{"line", 8}, {"hitCondition", ">x"}},
                                                       {{"line", 8}, {"hitCondition", ">= 3"}}}));
  const Json& got = answer["body"]["breakpoints"];
  // One answer for each request, in the same order, which the comparison by index below relies on.
  ASSERT_EQ(got.size(), 7u) << answer;
  struct Expected {
    bool verified;
    int line;  // 0: none said
  };
  const std::vector<Expected> expected = {{true, 5},  {true, 7},  {true, 9}, {false, 0},
                                          {false, 8}, {false, 8}, {true, 8}};
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(got[i]["verified"], expected[i].verified) << got[i];
    if (expected[i].line != 0) {
      EXPECT_EQ(got[i]["line"], expected[i].line) << got[i];
    }
    // A breakpoint that is refused has to say why.
    if (!expected[i].verified) {
      EXPECT_TRUE(got[i].contains("message")) << got[i];
    }
  }
  // The source is the script inside the file, line for line.
  const Json source = client.Request("source", {{"sourceReference", 1}});
  const std::string content = source["body"]["content"];
  EXPECT_EQ(content.substr(0, 11), "RKORA 1 0\r\n");
  // The comment line and the CRLF ends are still there, so line numbers in the editor match those
  // of the breakpoints.
  EXPECT_NE(content.find("; counting\r\n[l10\r\n"), std::string::npos);
}

// A conditional breakpoint, a stop, variables read and set, a step, a log point, a data
// breakpoint and a continue to the end, on one run.
TEST_F(DebugAdapterTest, DebugsARunFromBreakpointToEnd) {
  Launch(client);
  // In the log message the part in braces is replaced by its value, while the @2 outside them
  // stays as text.
  const Json set = Breakpoints(client, Json::array({{{"line", 8}, {"condition", "@1>=3"}},
                                                    {{"line", 9}, {"logMessage", "@2 is {@1}"}}}));
  ASSERT_EQ(set["body"]["breakpoints"][0]["verified"], true) << set;
  const int conditional = set["body"]["breakpoints"][0]["id"];
  ASSERT_TRUE(client.Request("configurationDone")["success"]);

  // Three passes logged, then the fourth stops before "+@1,1".
  Json stopped = client.WaitEvent("stopped");
  EXPECT_EQ(stopped["body"]["reason"], "breakpoint");
  EXPECT_EQ(stopped["body"]["hitBreakpointIds"], Json::array({conditional}));
  EXPECT_EQ(TopFrame(client)["line"], 8);
  EXPECT_EQ(Variable(client, 1), "3");
  std::vector<std::string> logged;
  // The log lines were sent before the stop that has just been read, so they are already waiting
  // in the client and need no wait of their own.
  for (const Json& output : client.TakeEvents("output")) logged.push_back(output["body"]["output"]);
  EXPECT_EQ(logged, (std::vector<std::string>{"@2 is 1\n", "@2 is 2\n", "@2 is 3\n"}));

  // Set, refused and evaluated in the language's own terms.
  const Json changed =
      client.Request("setVariable", {{"variablesReference", 1}, {"name", "@1"}, {"value", "8"}});
  EXPECT_EQ(changed["body"]["value"], "8") << changed;
  const Json refused =
      client.Request("setVariable", {{"variablesReference", 1}, {"name", "@1"}, {"value", "abc"}});
  // A refused value must leave the old one in place, which the next line checks.
  EXPECT_FALSE(refused["success"]) << refused;
  EXPECT_EQ(Variable(client, 1), "8");
  EXPECT_EQ(client.Request("evaluate", {{"expression", "@1+1"}})["body"]["result"], "9");
  // A comparison that holds has the value 1.
  EXPECT_EQ(client.Request("evaluate", {{"expression", "@1>7"}})["body"]["result"], "1");

  // A step runs "+@1,1" alone, and the log point of the line it comes to speaks.
  ASSERT_TRUE(client.Request("next", {{"threadId", 1}})["success"]);
  stopped = client.WaitEvent("stopped");
  EXPECT_EQ(stopped["body"]["reason"], "step");
  EXPECT_EQ(TopFrame(client)["line"], 9);
  EXPECT_EQ(Variable(client, 1), "9");
  // Waited for rather than taken, so it does not matter whether the log line comes before or after
  // the stop.
  EXPECT_EQ(client.WaitEvent("output")["body"]["output"], "@2 is 9\n");

  // Into the call, then out of it.
  Breakpoints(client, Json::array({{{"line", 11}}}));
  client.Request("continue", {{"threadId", 1}});
  EXPECT_EQ(client.WaitEvent("stopped")["body"]["reason"], "breakpoint");
  // The fourth pass has already raised @1 from 8 to 9, and passes 5 to 10 add 6.
  EXPECT_EQ(Variable(client, 1), "15");  // the loop's last six passes
  client.Request("stepIn", {{"threadId", 1}});
  EXPECT_EQ(client.WaitEvent("stopped")["body"]["reason"], "step");
  const Json inside = client.Request("stackTrace", {{"threadId", 1}});
  EXPECT_EQ(inside["body"]["totalFrames"], 2);
  EXPECT_EQ(inside["body"]["stackFrames"][0]["line"], 13);
  EXPECT_EQ(inside["body"]["stackFrames"][1]["line"], 11);
  client.Request("stepOut", {{"threadId", 1}});
  EXPECT_EQ(client.WaitEvent("stopped")["body"]["reason"], "step");
  EXPECT_EQ(TopFrame(client)["line"], 12);
  // The routine's assignment has run, so stepping out finished the call and did not abandon it.
  EXPECT_EQ(Variable(client, 4), "1");

  // "Stop when @3 changes": after "=@3,7", before the end mark.
  Breakpoints(client, Json::array());
  Json info = client.Request("dataBreakpointInfo", {{"variablesReference", 1}, {"name", "@3"}});
  ASSERT_EQ(info["body"]["dataId"], "@3") << info;
  const Json data = client.Request("setDataBreakpoints", {{"breakpoints", {{{"dataId", "@3"}}}}});
  ASSERT_EQ(data["body"]["breakpoints"][0]["verified"], true) << data;
  client.Request("continue", {{"threadId", 1}});
  stopped = client.WaitEvent("stopped");
  // A data breakpoint stops after the statement that changed the value, so @3 already reads 7 and
  // the description names both the old and the new value.
  EXPECT_EQ(stopped["body"]["reason"], "data breakpoint");
  EXPECT_EQ(stopped["body"]["description"], "@3 changed from 0 to 7");
  EXPECT_EQ(Variable(client, 3), "7");

  client.Request("continue", {{"threadId", 1}});
  client.WaitEvent("terminated");
  EXPECT_TRUE(client.Request("disconnect")["success"]);
  EXPECT_EQ(client.Finish(), 0);
}

TEST_F(DebugAdapterTest, NextStepsOverACallAndHitCountsCount) {
  Launch(client, {{"stopOnEntry", true}});
  // Only the 4th arrival at line 8 stops; the data breakpoint waits for @2 to become 6.
  Breakpoints(client, Json::array({{{"line", 8}, {"hitCondition", "4"}}}));
  // Here the condition is the value to wait for, not a comparison as on a line.
  client.Request("setDataBreakpoints", {{"breakpoints", {{{"dataId", "@2"}, {"condition", "6"}}}}});
  client.Request("configurationDone");
  EXPECT_EQ(client.WaitEvent("stopped")["body"]["reason"], "entry");
  EXPECT_EQ(TopFrame(client)["line"], 5);
  client.Request("continue", {{"threadId", 1}});
  EXPECT_EQ(client.WaitEvent("stopped")["body"]["reason"], "breakpoint");
  // Arrival 4 comes after three full passes, so @1 is 3.
  EXPECT_EQ(Variable(client, 1), "3");
  client.Request("continue", {{"threadId", 1}});
  EXPECT_EQ(client.WaitEvent("stopped")["body"]["reason"], "data breakpoint");
  EXPECT_EQ(Variable(client, 2), "6");
  // From the call statement, next comes back on the line after it, the call done.
  Breakpoints(client, Json::array({{{"line", 11}}}));
  // Cleared too, or the old list would stay in force: line and data breakpoints are set by
  // separate requests.
  client.Request("setDataBreakpoints", {{"breakpoints", Json::array()}});
  client.Request("continue", {{"threadId", 1}});
  EXPECT_EQ(client.WaitEvent("stopped")["body"]["reason"], "breakpoint");
  client.Request("next", {{"threadId", 1}});
  EXPECT_EQ(client.WaitEvent("stopped")["body"]["reason"], "step");
  EXPECT_EQ(TopFrame(client)["line"], 12);
  // Set inside the routine, so next ran the call and did not skip it.
  EXPECT_EQ(Variable(client, 4), "1");
  client.Request("continue", {{"threadId", 1}});
  client.WaitEvent("terminated");
}

// Back by a statement and to the breakpoint stop before, then to the start, from where the run
// goes on as it went the first time.
TEST_F(DebugAdapterTest, StepsBackAndContinuesInReverse) {
  Launch(client);
  const Json set = Breakpoints(client, Json::array({{{"line", 8}, {"condition", "@1>=3"}}}));
  const int breakpoint = set["body"]["breakpoints"][0]["id"];
  client.Request("configurationDone");
  EXPECT_EQ(client.WaitEvent("stopped")["body"]["reason"], "breakpoint");
  // A position as line, @1 and @2, so that two moments of the run can be compared as a whole.
  const auto where = [&] {
    return std::vector<std::string>{std::to_string(TopFrame(client)["line"].get<int>()),
                                    Variable(client, 1), Variable(client, 2)};
  };
  const std::vector<std::string> atBreakpoint = where();
  // Three passes are complete, so both variables hold 3.
  EXPECT_EQ(atBreakpoint, (std::vector<std::string>{"8", "3", "3"}));

  client.Request("next", {{"threadId", 1}});
  EXPECT_EQ(client.WaitEvent("stopped")["body"]["reason"], "step");
  const std::vector<std::string> afterFirstStep = where();
  EXPECT_EQ(afterFirstStep, (std::vector<std::string>{"9", "4", "3"}));
  client.Request("next", {{"threadId", 1}});
  EXPECT_EQ(client.WaitEvent("stopped")["body"]["reason"], "step");
  EXPECT_EQ(Variable(client, 2), "4");

  ASSERT_TRUE(client.Request("stepBack", {{"threadId", 1}})["success"]);
  EXPECT_EQ(client.WaitEvent("stopped")["body"]["reason"], "step");
  EXPECT_EQ(where(), afterFirstStep);

  ASSERT_TRUE(client.Request("reverseContinue", {{"threadId", 1}})["success"]);
  const Json back = client.WaitEvent("stopped");
  EXPECT_EQ(back["body"]["reason"], "breakpoint");
  EXPECT_EQ(back["body"]["hitBreakpointIds"], Json::array({breakpoint}));
  // The stop before lies one statement further back, in the same pass, with the state it had at
  // the first visit.
  EXPECT_EQ(where(), atBreakpoint);

  // No breakpoint stop before that one: to the start.
  client.Request("reverseContinue", {{"threadId", 1}});
  EXPECT_EQ(client.WaitEvent("stopped")["body"]["reason"], "entry");
  EXPECT_EQ(where(), (std::vector<std::string>{"5", "0", "0"}));
  client.Request("continue", {{"threadId", 1}});
  EXPECT_EQ(client.WaitEvent("stopped")["body"]["reason"], "breakpoint");
  // The same pass and the same values as the first time: going forward again repeats the run.
  EXPECT_EQ(where(), atBreakpoint);

  // Without this the condition would stop the run again in each of the passes 5 to 10.
  Breakpoints(client, Json::array());
  client.Request("continue", {{"threadId", 1}});
  client.WaitEvent("terminated");
  // Ended, the run has no stop to go back from.
  EXPECT_FALSE(client.Request("stepBack", {{"threadId", 1}})["success"]);
}

TEST_F(DebugAdapterTest, PauseStopsARunThatWaits) {
  const rkora::test::Bytes file =
      rkora::test::Scenario(rkora::test::Script({}, "=@1,5\r\nt60000 \\")).Build();
  test::WriteText(scenario, std::string(file.begin(), file.end()));
  // Real time is needed here: run as fast as it goes, the long wait would be over before the pause
  // arrives.
  Launch(client, {{"realtime", true}});
  client.Request("configurationDone");
  ASSERT_TRUE(client.Request("pause", {{"threadId", 1}})["success"]);
  EXPECT_EQ(client.WaitEvent("stopped")["body"]["reason"], "pause");
  EXPECT_EQ(TopFrame(client)["line"], 6);
  EXPECT_EQ(Variable(client, 1), "5");
  const Json scopes = client.Request("scopes", {{"frameId", 0}});
  std::vector<std::string> names;
  for (const Json& scope : scopes["body"]["scopes"]) names.push_back(scope["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"Variables", "Loops", "Clock", "Sound", "Views"}));
  EXPECT_EQ(scopes["body"]["scopes"][0]["indexedVariables"], 1024);
  // Disconnecting has to end the adapter although the wait of the script is not over.
  EXPECT_TRUE(client.Request("disconnect")["success"]);
  EXPECT_EQ(client.Finish(), 0);
}

TEST_F(DebugAdapterTest, AScriptErrorIsToldAndEndsTheRun) {
  const rkora::test::Bytes file =
      rkora::test::Scenario(rkora::test::Script({}, "=@1,1\r\nret\r\n=@1,2 \\")).Build();
  test::WriteText(scenario, std::string(file.begin(), file.end()));
  Launch(client);
  client.Request("configurationDone");
  const Json exited = client.WaitEvent("exited");
  EXPECT_EQ(exited["body"]["exitCode"], 1);
  client.WaitEvent("terminated");
  bool told = false;
  // Output sent before the terminated event is kept by the client, so nothing needs to be waited
  // for here.
  for (const Json& output : client.TakeEvents("output")) {
    // The text has to begin with file, line and column, the form that editors turn into a link.
    const std::string text = output["body"]["output"];
    if (output["body"]["category"] == "stderr" &&
        text.find("counting.rks:6:1: script error") == 0) {
      told = true;
    }
  }
  EXPECT_TRUE(told);
  EXPECT_EQ(Variable(client, 1), "1");
}

TEST_F(DebugAdapterTest, MalformedMessagesGetErrorResponses) {
  // Each frame spoils a different layer: the header, the number in it, the JSON, the shape of the
  // message and the size. 16777217 is one byte more than 16 MiB.
  const std::vector<std::string> frames = {
      "Content-Type: nothing\r\n\r\n",   // no length
      "Content-Length: twelve\r\n\r\n",  // no number
      "Content-Length: 5\r\n\r\n{nope",  // no JSON
      "Content-Length: 2\r\n\r\n[]",     // no request
      // Far too large: refused, and passed over as it comes.
      "Content-Length: 16777217\r\n\r\n" + std::string(16777217, ' '),
  };
  for (const std::string& frame : frames) {
    client.SendRaw(frame);
    // No seq can be read from such a frame, so the response carries 0. The next frame gets its own
    // answer only if the adapter has found the end of this one.
    const Json response = client.WaitResponse(0);
    EXPECT_FALSE(response["success"]) << frame;
    EXPECT_FALSE(response["message"].get<std::string>().empty()) << frame;
  }
  // These are well framed and carry a seq, so each refusal can be matched to its request.
  const std::vector<std::pair<std::string, Json>> requests = {
      {"fly", Json::object()},                                   // unknown
      {"stackTrace", Json::object()},                            // nothing launched
      {"launch", {{"program", 3}}},                              // a number for a path
      {"launch", {{"program", dir / "missing.rks"}}},            // no such file
      {"launch", {{"program", scenario}, {"options", "loud"}}},  // no such option
      {"initialize", Json::array()},                             // arguments not an object
  };
  // No refused request may leave a half-made session behind, or the Launch after the loop would
  // fail.
  for (const auto& [command, arguments] : requests) {
    const Json response = client.Request(command, arguments);
    EXPECT_FALSE(response["success"]) << command << " " << arguments;
    EXPECT_FALSE(response["message"].get<std::string>().empty()) << response;
  }
  // The session goes on as if nothing had happened.
  Launch(client);
  const Json bad =
      client.Request("setBreakpoints", {{"source", {{"path", scenario}}}, {"breakpoints", 5}});
  EXPECT_FALSE(bad["success"]);
  EXPECT_TRUE(client.Request("disconnect")["success"]);
  EXPECT_EQ(client.Finish(), 0);
}

// The local address of the listening socket on `port`, from the kernel's table.
std::string ListeningAddress(int port) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the heading
  char wanted[8];
  // Ports stand in the table as four hexadecimal digits: 8080 gives ":1F90", which needs 6 of the
  // 8 bytes with its end.
  std::snprintf(wanted, sizeof wanted, ":%04X", port);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    // 0A is the state of a listening socket, which leaves out connections that use the same port
    // number. The first 8 digits are the address; a socket open to all addresses would show
    // 00000000.
    if (state == "0A" && local.ends_with(wanted)) return local.substr(0, 8);
  }
  // An empty result matches no address, so a missing socket fails the comparison in the test.
  return {};
}

TEST(DebugAdapterPortTest, ListensOnTheLoopbackOnly) {
  test::ScratchFolder dir;
  const std::string log = dir / "stderr.txt";
  // The adapter serves for good; the shell's job ends when the test kills it by its pid.
  const std::string command =
      std::string(RKS_BINARY) + " debug --port 0 2>" + log + " </dev/null >/dev/null & echo $!";
  // The adapter's own output goes to /dev/null, so the pid from echo is all that comes through
  // this pipe. Port 0 lets the system choose a free port, and the log tells which.
  FILE* shell = ::popen(command.c_str(), "r");
  ASSERT_NE(shell, nullptr);
  int pid = 0;
  // An assertion, because the kill at the end needs a real pid: 0 would signal the test's own
  // process group.
  ASSERT_EQ(std::fscanf(shell, "%d", &pid), 1);
  ::pclose(shell);
  // Wait for the line that names the port (a deadline, not a fixed sleep).
  int port = 0;
  for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       port == 0 && std::chrono::steady_clock::now() < deadline;) {
    std::ifstream in(log);
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = said.find("127.0.0.1:");
    if (at != std::string::npos && said.find('\n', at) != std::string::npos) {
      // The address and its colon take 10 characters, and stoi stops at the first one that is no
      // digit.
      port = std::stoi(said.substr(at + 10));
    } else {
      std::this_thread::yield();
    }
  }
  ASSERT_NE(port, 0);
  EXPECT_EQ(ListeningAddress(port), "0100007F");  // 127.0.0.1, in the table's byte order

  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  {
    // This client has no child process, so at the end of the block it closes the socket and does
    // not wait. Stopping the adapter is left to the kill below.
    DapClient client(socket);
    EXPECT_TRUE(client.Request("initialize", {{"adapterID", "rks"}})["success"]);
    EXPECT_TRUE(client.Request("disconnect")["success"]);
  }
  ::kill(pid, SIGTERM);
}

}  // namespace
}  // namespace rks
