// `rks trace` as a command: its lines and their hashes, its options, its exit status, and the
// same output on every run.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/conformance/conformance_run.h"

namespace rkora {
namespace {

using test::Bytes;
using Json = nlohmann::json;

// The digest as lower-case hex, two digits a byte, the form in which the trace prints its hashes.
std::string Sha256(const std::vector<uint8_t>& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  std::string hex;
  // Two digits and the terminating zero that snprintf writes.
  char pair[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", digest[i]);
    hex += pair;
  }
  return hex;
}

// What one run of the command gave: the raw text for comparing whole runs, and the same text
// parsed line by line. The status stays -1 if the command could not be started or did not exit
// normally.
struct Output {
  int status = -1;
  std::vector<Json> lines;
  std::string text;
};

// Runs the command through the shell and reads its stdout to the end before parsing. The arguments
// are pasted in unquoted, so one string can hold several of them; stderr is dropped to keep
// messages out of the JSON.
Output Trace(const std::string& arguments) {
  Output out;
  const std::string command = std::string(RKS_BINARY) + " trace " + arguments + " 2>/dev/null";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.text.append(buffer, n);
  // pclose waits for the command and gives a wait status, not an exit code, hence the macros
  // below.
  const int raw = ::pclose(pipe);
  out.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  size_t start = 0;
  while (start < out.text.size()) {
    const size_t end = out.text.find('\n', start);
    // A line that is not JSON throws here and fails the test. On a last line without a line feed,
    // end is npos and substr stops at the end of the text, after which the loop breaks.
    out.lines.push_back(Json::parse(out.text.substr(start, end - start)));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

// The colours a trace starts with: the 20 static colours, black elsewhere.
std::vector<uint8_t> InitialColourBytes() {
  // 256 colours of three bytes, with colour i at 3 * i: colour 255 fills bytes 765-767.
  std::vector<uint8_t> rgb(768, 0);
  const std::array<std::array<int, 4>, 20> statics = {
      {{0, 0, 0, 0},         {1, 128, 0, 0},     {2, 0, 128, 0},       {3, 128, 128, 0},
       {4, 0, 0, 128},       {5, 128, 0, 128},   {6, 0, 128, 128},     {7, 192, 192, 192},
       {8, 192, 220, 192},   {9, 166, 202, 240}, {246, 255, 251, 240}, {247, 160, 160, 164},
       {248, 128, 128, 128}, {249, 255, 0, 0},   {250, 0, 255, 0},     {251, 255, 255, 0},
       {252, 0, 0, 255},     {253, 255, 0, 255}, {254, 0, 255, 255},   {255, 255, 255, 255}}};
  for (const auto& [index, r, g, b] : statics) {
    rgb[3 * index] = static_cast<uint8_t>(r);
    rgb[3 * index + 1] = static_cast<uint8_t>(g);
    rgb[3 * index + 2] = static_cast<uint8_t>(b);
  }
  return rgb;
}

// Writes one scenario whose short body leaves a mark in several parts of the trace: the frame, a
// view, two variables, a sound and a screen mode that is out of range.
class TraceCommandTest : public ::testing::Test {
 protected:
  static constexpr std::string_view kBody =
      "box0,0,10,10,7 wsize0,0,320,200 =@1,-2 =@2,R100 pcm0 gmode9 \\";

  TraceCommandTest() {
    test::ImageBank images;
    images.Picture(picture_).Palette(30, {100, 50, 25, 7, 8, 9});
    test::SoundBank sounds;
    sounds.Record(0, Bytes(1654, 0x10));
    const std::string script = test::Script({"pics.nak", "sounds.pkn"}, kBody);
    // The body stands at the end of the script, so the difference in length is the offset where it
    // starts. The expected cursor and script length are counted from it.
    body_ = static_cast<uint32_t>(script.size() - kBody.size());
    file_ = folder_.Write(
        "trace", test::Scenario(script).Section(images.Build()).Section(sounds.Build()).Build());
  }

  test::ScenarioFolder folder_;
  // Kept as a member because the test hashes the same bytes again to compare with the load line.
  const Bytes picture_ = test::PictureData({0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  std::string file_;
  uint32_t body_ = 0;
};

TEST_F(TraceCommandTest, LinesCarryTheRunAndItsHashes) {
  const Output out = Trace(file_);
  ASSERT_EQ(out.status, 0);
  ASSERT_EQ(out.lines.size(), 5u) << out.text;

  const Json& load = out.lines[0];
  EXPECT_EQ(load["ev"], "load");
  EXPECT_EQ(load["ok"], true);
  EXPECT_EQ(load["body"], body_);
  EXPECT_EQ(load["script_length"], body_ + kBody.size());
  EXPECT_EQ(load["pictures"], Json::parse(R"([{"bytes":)" + std::to_string(picture_.size()) +
                                          R"(,"sha256":")" + Sha256(picture_) + "\"}]"));
  // Byte offset 30 is colour 10, and six bytes are two colours.
  EXPECT_EQ(load["palettes"][0]["first"], 10);
  EXPECT_EQ(load["palettes"][0]["count"], 2);
  EXPECT_EQ(load["palettes"][0]["sha256"], Sha256({100, 50, 25, 7, 8, 9}));
  EXPECT_EQ(load["sounds"][0]["bytes"], 1654);
  // The stored samples are signed: 0x10 + 0x80 = 0x90.
  EXPECT_EQ(load["sounds"][0]["sha256"], Sha256(Bytes(1654, 0x90)));  // decoded to unsigned

  // The picture expected from the box statement: colour 7 in rows and columns 0-9, and 0
  // elsewhere.
  std::vector<uint8_t> frame(kFrameBytes, 0);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) frame[y * kFrameWidth + x] = 7;
  }
  // Only the first view has a size, the one given by wsize; the others stay all zero.
  Json views = Json::array({Json::array({0, 0, 320, 200, 0, 0})});
  for (int i = 1; i < kViewCount; ++i) views.push_back(Json::array({0, 0, 0, 0, 0, 0}));
  // The run starts at 1000 by default and presents 10 ms later. The body sets no palette, so the
  // colours are the initial ones, and gmode9 leaves the mode at 0.
  EXPECT_EQ(out.lines[1], (Json{{"ev", "present"},
                                {"t", 1010},
                                {"frame", Sha256(frame)},
                                {"colours", Sha256(InitialColourBytes())},
                                {"views", views},
                                {"mode", 0},
                                {"options", 0}}));
  EXPECT_EQ(out.lines[2],
            Json::parse(R"({"ev":"sound","t":1010,"op":"play","clip":0,"loop":false})"));
  EXPECT_EQ(out.lines[3], Json::parse(R"({"ev":"beep","t":1010})"));

  // Two bytes a variable, low byte first, so variable n starts at byte 2 * n.
  std::vector<uint8_t> vars(2 * kVariableCount, 0);
  vars[2] = 0xFE;  // variable 1 = -2, little-endian
  vars[3] = 0xFF;
  vars[4] = 38;  // variable 2 = 16838 % 100 with the default seed 1
  // The cursor rests on the closing backslash, the last character of the body, and does not move
  // past it.
  EXPECT_EQ(out.lines[4], (Json{{"ev", "end"},
                                {"t", 1010},
                                {"reason", "mark"},
                                {"cursor", body_ + kBody.size() - 1},
                                {"ticks", 0},
                                {"vars", Sha256(vars)},
                                {"frame", Sha256(frame)}}));
}

TEST_F(TraceCommandTest, SameInputSameLines) {
  const Output first = Trace(file_ + " --seed 7 --keys 20+space -- /D");
  const Output second = Trace(file_ + " --seed 7 --keys 20+space -- /D");
  ASSERT_EQ(first.status, 0);
  // The raw text is compared, so even the order of fields within a line must repeat.
  EXPECT_EQ(first.text, second.text);
  const Output seed1 = Trace(file_);
  // The body reads neither keys nor switches, so only the seed can change the variables.
  EXPECT_NE(first.lines.back()["vars"], seed1.lines.back()["vars"]);  // R100 drew otherwise
}

TEST_F(TraceCommandTest, OptionsShapeTheRun) {
  const Output shifted = Trace(file_ + " --start-ms 5000 --options stretch,skip");
  ASSERT_EQ(shifted.status, 0);
  ASSERT_EQ(shifted.lines.size(), 5u) << shifted.text;
  // Times count from the given start: 5000 + 10.
  EXPECT_EQ(shifted.lines[1]["t"], 5010);
  EXPECT_EQ(shifted.lines[1]["options"], 3);

  // A loop without a count never ends by itself, so each run below must be stopped from outside:
  // by time, by Esc or by the statement budget.
  const std::string loop =
      folder_.Write("loop", test::Scenario(test::Script({}, "[ +@1,1 ] =@2,O2t =@3,Od")).Build());
  const Output limited = Trace(loop + " --max-ms 50");
  ASSERT_EQ(limited.status, 0);
  EXPECT_EQ(limited.lines.back()["reason"], "limit");
  // The limit is a length of run and not a clock time: 1000 + 50.
  EXPECT_EQ(limited.lines.back()["t"], 1050);
  // The events are listed out of time order. The release at 1100 comes before any press, so the
  // run goes on until Esc goes down at 1200.
  const Output escaped = Trace(loop + " --keys 1200+esc,1100-esc");
  ASSERT_EQ(escaped.lines.size(), 3u) << escaped.text;
  EXPECT_EQ(escaped.lines.back()["reason"], "esc");
  EXPECT_EQ(escaped.lines.back()["t"], 1200);
  EXPECT_EQ(escaped.lines[1], Json::parse(R"({"ev":"sound","t":1200,"op":"reset"})"));
  const Output budget = Trace(loop + " --max-statements 0");
  EXPECT_EQ(budget.lines.back()["reason"], "limit");
  // With no statements allowed, the run still ends in the ordinary way, at its first step.
  EXPECT_EQ(budget.lines.back()["t"], 1010);

  // O2t reads the number after the t switch and Od tells whether d was given. The switches come
  // after the bare --, with either a slash or a dash, and /D matches the small d.
  const std::string switches =
      folder_.Write("switches", test::Scenario(test::Script({}, "=@1,O2t =@2,Od \\")).Build());
  std::vector<uint8_t> vars(2 * kVariableCount, 0);
  vars[2] = 30;
  vars[4] = 1;
  EXPECT_EQ(Trace(switches + " -- /D -t30").lines.back()["vars"], Sha256(vars));
}

// --diagnostics adds what the run forgave on stderr, and changes nothing on stdout.
TEST_F(TraceCommandTest, DiagnosticsGoToStderrAndLeaveTheTraceAlone) {
  // Creates an empty file, mainly for its path; the shell then writes stderr into it.
  const std::string err = folder_.Write("err", {});
  // Trace drops stderr, so this run is put together by hand with the two streams the other way
  // round.
  const std::string command =
      std::string(RKS_BINARY) + " trace --diagnostics " + file_ + " >/dev/null 2>" + err;
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(err);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The 9 of gmode9 is at column 59 of the body's line, line 7 of the script.
  EXPECT_EQ(text, file_ + ":7:59: a screen mode outside 0-3\n");
  EXPECT_EQ(Trace("--diagnostics " + file_).text, Trace(file_).text);
}

TEST_F(TraceCommandTest, ExitStatusTellsLoadFailuresFromBadArguments) {
  // The x makes a path at which no file was written.
  const Output missing = Trace(folder_.Write("empty", {}) + "x");
  EXPECT_EQ(missing.status, 1);
  ASSERT_EQ(missing.lines.size(), 1u);
  EXPECT_EQ(missing.lines[0],
            Json::parse(R"({"ev":"load","ok":false,"messages":[["Specified file is not exist.",
                            "Error"]]})"));
  // The file exists and begins with the right letters, yet must still be refused, with a message
  // of its own.
  const Output notRks = Trace(folder_.Write("bad", Bytes{'R', 'K', 'S', 1, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(notRks.status, 1);
  EXPECT_EQ(notRks.lines[0]["messages"][0][0], "This is not RKS file.");

  // Apart from the empty one, each case names a good scenario and has a single fault, so the
  // status can only come from that argument.
  for (const std::string& bad : {std::string(""), file_ + " --keys 10*space",
                                 file_ + " --keys 10+f13", file_ + " --options stretch,zoom",
                                 file_ + " --seed -1", file_ + " --bogus", file_ + " --max-ms x"}) {
    const Output out = Trace(bad);
    EXPECT_EQ(out.status, 2) << bad;
    // Bad arguments stop the command before it prints even a load line, unlike a file that fails
    // to load.
    EXPECT_TRUE(out.text.empty()) << bad;
  }
}

// A run recorded with --record replays with --replay to the same lines; the recording of another
// version of the file names the first tick where the replay parts from it.
TEST_F(TraceCommandTest, ARecordingReplaysTheRunAndTellsWhereAChangedFileParts) {
  // The script depends on keys, random draws and time, so a replay can match only if the recording
  // supplies all the input.
  const std::string waits = test::Script({}, "[l50 +@1,1 {=KS,1 +@2,1 } =@3,R100 tc6 ] =@4,@2 \\");
  const std::string file = folder_.Write("recorded", test::Scenario(waits).Build());
  const std::string rec = file + ".rkrec";
  const Output recorded =
      Trace("--seed 9 --keys 700+s,1300-s,2100+s --record " + rec + " " + file + " -- /q");
  ASSERT_EQ(recorded.status, 0);
  // The switches, the seed and the keys come from the recording.
  const Output replayed = Trace("--replay " + rec + " " + file);
  EXPECT_EQ(replayed.status, 0);
  EXPECT_EQ(replayed.text, recorded.text);

  // Only the step of variable 1 differs, 2 for 1, so the runs part in their state while their
  // timing stays the same.
  const std::string changed = folder_.Write(
      "changed", test::Scenario(test::Script({},
                                             "[l50 +@1,2 {=KS,1 +@2,1 } =@3,R100 tc6 ] "
                                             "=@4,@2 \\"))
                     .Build());
  const std::string err = changed + ".err";
  const std::string command =
      std::string(RKS_BINARY) + " trace --replay " + rec + " " + changed + " >/dev/null 2>" + err;
  const int raw = std::system(command.c_str());
  // A replay that parts from its recording exits with 1, as a failed load does; 2 is kept for bad
  // arguments.
  EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1);
  std::ifstream in(err);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("another scenario file"), std::string::npos) << text;
  // The variables differ from the first call on; the first state hash is at 1 s of run.
  EXPECT_NE(text.find("parts from the recording at tick 100 (run time 1000 ms)"), std::string::npos)
      << text;

  // The scenario itself is passed as the recording.
  EXPECT_EQ(Trace("--replay " + file + " " + file).status, 2);  // no recording
  const Output checked = Trace("--check-snapshots --keys 700+s,1300-s " + file);
  EXPECT_EQ(checked.status, 0);
  // When every restored run agrees, the check prints nothing on stdout, not even the trace.
  EXPECT_TRUE(checked.text.empty()) << checked.text;
}

}  // namespace
}  // namespace rkora
