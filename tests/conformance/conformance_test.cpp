// The conformance suite: small scenarios in the scenario language, each loaded from a real file
// and run on the virtual platform exactly as `rks trace` runs it, checked against what the
// player must do (variables, presented frames and colours, window pixels, sounds, beeps, the end
// of the run and its cursor).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "headless/snapshot_check.h"
#include "tests/conformance/conformance_run.h"
#ifdef RKORA_CONFORMANCE_ROUND_TRIP
#include "tests/tools/round_trip.h"
#endif

namespace rkora {
namespace {

using test::Bytes;

// The banks every case shares. Palette 0 sets entries 10 and 11, palette 1 entries 250 to 255.
// Clip 0 is 1654 bytes (100 ms at 16540 per second), clip 1 is 3308 bytes (200 ms).
Bytes StandardBanks(const std::string& script) {
  test::ImageBank images;
  // A palette record gives a byte offset and the bytes to put there, three to an entry, so 30
  // starts at entry 10. The cases expect red to come out one higher for each palette statement:
  // the stored 100 is probed as 0x65 after pal0 and as 0x66 after a following pal_.
  images.Palette(30, {100, 50, 25, 7, 8, 9});
  // Byte 750 is entry 250, and 18 bytes fill six entries up to 255. The case for palette 1 expects
  // the stored 20s at entry 250 but white at entry 255.
  images.Palette(750, Bytes(18, 20));
  test::SoundBank sounds;
  // Clips are numbered in the order they are recorded, so a record put in front would shift the
  // numbers and lengths that the sound cases rely on.
  sounds.Record(0, Bytes(1654, 0x10)).Record(0, Bytes(3308, 0x20));
  return test::Scenario(script).Section(images.Build()).Section(sounds.Build()).Build();
}

// Wraps a case's body in the header that lists both banks, images first, in the order
// StandardBanks appends its sections.
std::string StandardScript(const std::string& body) {
  return test::Script({"pics.nak", "sounds.pkn"}, body);
}

// What a probe reads. kFrame and kSurface use x and y as a pixel, kColour uses x as the palette
// entry and ignores y, and kSurfaceSize ignores both. The two surface kinds need a real
// presentation, because the record keeps no surface for the end of the run.
enum class Where { kFrame, kSurface, kColour, kSurfaceSize };

// One pixel, colour or size to check, at presentation number `present` (-1: at the end).
struct Probe {
  // Counts from 0 over presentations alone; beeps and sounds in the event list do not move it.
  int present;
  Where where;
  int x;
  int y;
  uint32_t value;  // a palette index; 0xRRGGBB; or width << 16 | height
};

// One row of the table: a script, the settings to run it with and the expected outcome. Rows use
// designated initializers, which must follow declaration order, so moving a field here breaks rows
// that set it. Each field after the body has a default, and a row states only what differs.
struct Case {
  // Serves as both the gtest parameter name and the scenario's file name, so it must be unique and
  // hold only letters, digits and underscores.
  const char* name;
  std::string body;
  // Run settings, as `rks trace` takes them.
  std::string keys = "";
  std::string options = "";
  std::vector<std::string> args = {};
  // Counted from the start of the run, not from clock zero: the case with 100 here ends at 1100,
  // since the clock starts at 1000.
  uint32_t maxMs = 600000;
  // The statement_budget case shows the count: with 100, the loop's opening is one, 49 full passes
  // of two make 99, and the 50th addition is the last. The variable is then 50 and the cursor
  // rests on the closing bracket at offset 10.
  uint64_t maxStatements = 200000000;
  // Fixes the random numbers, so a case that draws them can expect exact values.
  uint32_t seed = 1;
  std::string wholeScript = "";  // instead of the standard header lines and body
  // Expectations.
  RunEnd end = RunEnd::kMark;
  // The default is the first tick, 10 ms after the start, for scripts that reach their end mark
  // without waiting.
  uint32_t endTime = 1010;
  // In words_and_numbers the expected 19 is the offset of the end mark itself, so the cursor stays
  // on the mark and not after it.
  int cursor = -1;  // offset into the body; -1: not checked
  // Pairs of variable number and value. Variables not listed go unchecked.
  std::vector<std::pair<int, int16_t>> vars = {};
  // Compared as a whole, so the empty default is itself an expectation: no sound, beep, rate
  // change or presentation may occur.
  std::vector<std::string> events = {};
  std::vector<Probe> probes = {};
};

// Names the case in gtest's messages instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// Packs an entry in the form probes are written in: 101, 50, 25 becomes 0x653219.
uint32_t Rgb(const PaletteEntry& e) {
  return uint32_t{e.red} << 16 | e.green << 8 | e.blue;
}

// Times are milliseconds on the virtual clock. A wait of t60 lasts one second, so a script
// starting at 1010 ends at 2010. Sound waits add up clip lengths: in play_wait_and_stop clip 0
// runs from 1010 to 1110 and clip 1 from there to 1310.
const Case kCases[] = {
    // The loop, its ends and text that is no statement.
    {.name = "blank_body", .body = " ;only a comment \\ here\r\n : \r\n", .end = RunEnd::kEnd},
    {.name = "words_and_numbers", .body = "hello 12 @.' =@1,1 \\", .cursor = 19, .vars = {{1, 1}}},
    {.name = "comments_and_colons_are_blanked",
     .body = "=@1,1 ; =@1,2 \\\r\n=@2,3:=@3,4 \\",
     .vars = {{1, 1}, {2, 3}, {3, 4}}},
    {.name = "partial_matches",
     .body = "pwal0 crate8000 jx =@1,1 \\",
     .vars = {{1, 1}},
     .events = {"1010 rate 8000"},
     .probes = {{-1, Where::kColour, 10, 0, 0x653219}}},
    {.name = "variables_store_low_16_bits",
     .body = "=@3,40000 =@4,32767 +@4,1 =@5,-7 /@5,2 =@6,-7 %@6,2 =@7,5 /@7,0 %@7,0 "
             "=@8,2 =@@8,9 =@1024,1 \\",
     .vars = {{3, -25536}, {4, -32768}, {5, -3}, {6, -1}, {7, 5}, {2, 9}}},
    {.name = "random_draws_from_the_seed",
     .body = "=@1,R1000 =@2,R1000 =@3,R0 \\",
     .vars = {{1, 838}, {2, 758}, {3, 0}}},

    // The clock.
    {.name = "wait_one_second", .body = "t60 =@1,1 \\", .endTime = 2010, .vars = {{1, 1}}},
    {.name = "time_base_and_time_mark",
     .body = "t30 tc120 =@1,1 \\",
     .endTime = 3510,
     .vars = {{1, 1}}},
    {.name = "blank_after_tc_is_no_time_mark", .body = "tc 120 =@1,1 \\", .vars = {{1, 1}}},
    {.name = "count_halves_the_clock",
     .body = "count3000 t60 =@1,1 \\",
     .endTime = 3010,
     .vars = {{1, 1}}},
    {.name = "time_window_true_in_the_calls_of_its_tick",
     .body = "[ {=T,30 +@1,1 } ]",
     .maxMs = 1000,
     .end = RunEnd::kLimit,
     .endTime = 2000,
     .vars = {{1, 2}}},
    {.name = "keys_held_down",
     .body = "[=@1,0 {=KS,1 =@1,T } ] \\",
     .keys = "1500+space,1600-space",
     .endTime = 1510,
     .vars = {{1, 29}}},

    // Control flow.
    {.name = "labels_in_the_header_lines_count",
     .body = "",
     .wholeScript = "RKORA 1 0\r\n#5 =@2,7 \\\r\n.\r\n.\r\n.\r\njmp 5 =@1,1 #5 =@3,1 \\",
     .vars = {{1, 0}, {2, 7}, {3, 0}}},
    {.name = "calls_and_counted_loops",
     .body = "call 7 [l0 {=@2,-1 +@3,1 } +@2,1 ] \\ #7 [l3 +@4,1 ] ret",
     .vars = {{3, 1}, {4, 3}}},
    {.name = "skipped_loop_then_its_condition_is_a_statement",
     .body = "=@1,1 [=@1,0 +@2,1 ]=@3,4 \\",
     .vars = {{2, 0}, {3, 4}}},
    {.name = "else_if",
     .body = "=@1,2 {=@1,1 =@2,5 } else {=@1,2 =@2,6 } else { =@2,7 } \\",
     .vars = {{2, 6}}},
    {.name = "ret_without_call",
     .body = "=@1,1 ret =@1,2",
     .end = RunEnd::kError,
     .cursor = 6,
     .vars = {{1, 1}},
     .events = {"1010 beep"}},
    {.name = "else_without_block",
     .body = "{ } else =@1,2",
     .end = RunEnd::kError,
     .cursor = 9,
     .vars = {{1, 0}},
     .events = {"1010 beep"}},
    {.name = "missing_label",
     .body = "jmp 77 =@1,1",
     .end = RunEnd::kError,
     .cursor = 0,
     .events = {"1010 beep"}},
    {.name = "statement_budget",
     .body = "[l0 +@1,1 ]",
     .maxStatements = 100,
     .end = RunEnd::kLimit,
     .cursor = 10,
     .vars = {{1, 50}}},
    {.name = "time_limit",
     .body = "[ +@1,1 ]",
     .maxMs = 100,
     .end = RunEnd::kLimit,
     .endTime = 1100,
     .vars = {{1, 10}}},

    // Switches: the scenario file (an absolute path beginning "/tmp") is no switch.
    {.name = "switches",
     .body = "=@1,Od =@2,O2t =@3,Of =@4,Oab =@5,Ot \\",
     .args = {"/D", "-t30", "-ab"},
     .vars = {{1, 1}, {2, 30}, {3, 0}, {4, 1}, {5, 1}}},
    {.name = "scenario_file_is_no_switch",
     .body = "=@1,Ot =@2,O2t =@3,OTM =@4,1 \\",
     .vars = {{1, 0}, {2, 0}, {3, 0}, {4, 1}}},

    // Presentation.
    {.name = "display_waits_then_skips_late_cdisp",
     .body = "wsize0,0,320,200 box0,0,10,10,7 disp60 box0,0,10,10,9 cdisp30 box0,0,10,10,10 "
             "disp90 \\",
     .endTime = 2510,
     .events = {"1010 present", "2010 present", "2510 present"},
     .probes = {{0, Where::kSurface, 0, 0, 0x000000},
                {1, Where::kFrame, 0, 0, 7},
                {1, Where::kSurface, 9, 9, 0xC0C0C0},
                {1, Where::kSurface, 10, 10, 0x000000},
                {2, Where::kFrame, 0, 0, 10}}},
    {.name = "late_frames_with_skip",
     .body = "t120 disp60 disp0 \\",
     .options = "skip",
     .endTime = 3010,
     .events = {"3010 present"}},
    {.name = "late_frames_without_skip",
     .body = "t120 disp60 disp0 \\",
     .endTime = 3010,
     .events = {"3010 present", "3010 present"}},
    {.name = "palette_reaches_the_screen_at_the_next_present",
     .body = "pal0 wsize0,0,1,1 pal_ disp0 \\",
     .events = {"1010 present", "1010 present"},
     .probes = {{0, Where::kColour, 10, 0, 0x653219},
                {1, Where::kColour, 10, 0, 0x663219},
                {1, Where::kColour, 11, 0, 0x090809}}},
    {.name = "palette_with_the_last_entry_is_white",
     .body = "pal1 \\",
     .probes = {{-1, Where::kColour, 250, 0, 0x151414},
                {-1, Where::kColour, 255, 0, 0xFFFFFF},
                {-1, Where::kColour, 249, 0, 0xFF0000}}},
    {.name = "pal_before_any_pal_is_palette_0",
     .body = "pal_ \\",
     .probes = {{-1, Where::kColour, 10, 0, 0x653219}}},
    {.name = "screen_modes",
     .body = "gmode4 gmode1 =@1,1 \\",
     .vars = {{1, 1}},
     .events = {"1010 beep", "1010 present"},
     .probes = {{0, Where::kSurfaceSize, 0, 0, 640 << 16 | 400}}},
    {.name = "stretch_doubles_the_even_modes",
     .body = "gmode0 wsize10,20,100,50 box0,0,100,50,249 disp0 \\",
     .options = "stretch",
     .events = {"1010 present", "1010 present", "1010 present"},
     .probes = {{0, Where::kSurfaceSize, 0, 0, 640 << 16 | 400},
                {2, Where::kSurface, 20, 40, 0xFF0000},
                {2, Where::kSurface, 219, 139, 0xFF0000},
                {2, Where::kSurface, 19, 40, 0x000000},
                {2, Where::kSurface, 220, 140, 0x000000}}},
    {.name = "debug_view_shows_the_whole_frame",
     .body = "box0,599,1,1,9 disp0 \\",
     .options = "debug",
     .events = {"1010 present"},
     .probes = {{0, Where::kSurfaceSize, 0, 0, 640 << 16 | 600},
                {0, Where::kSurface, 0, 599, 0xA6CAF0}}},
    {.name = "wsize_erases_the_window",
     .body = "box0,0,20,20,7 wsize0,0,20,20 wsize0,0,5,5 \\",
     .events = {"1010 present", "1010 present"},
     .probes = {{0, Where::kSurface, 10, 10, 0xC0C0C0},
                {1, Where::kSurface, 4, 4, 0xC0C0C0},
                {1, Where::kSurface, 10, 10, 0x000000}}},
    {.name = "wmove_scrolls_view_0",
     .body = "box0,200,1,1,7 wsize0,0,320,200 wmove0,200 \\",
     .events = {"1010 present", "1010 present"},
     .probes = {{0, Where::kSurface, 0, 0, 0x000000}, {1, Where::kSurface, 0, 0, 0xC0C0C0}}},

    // Sound.
    {.name = "play_wait_and_stop",
     .body = "pcm0 pwt0 =@1,1 pcml1 pwt0 =@2,1 pst0 pwt0 =@3,1 \\",
     .endTime = 1310,
     .vars = {{1, 1}, {2, 1}, {3, 1}},
     .events = {"1010 play 0", "1110 play 1 loop", "1310 stop"}},
    {.name = "rate_reopens_the_device",
     .body = "rate8000 pcm0 pwt0 \\",
     .endTime = 1220,
     .events = {"1010 rate 8000", "1010 play 0"}},
    {.name = "playing_term",
     .body = "pcm0 [=P,1 +@1,1 ] \\",
     .endTime = 1110,
     .vars = {{1, 10}},
     .events = {"1010 play 0"}},
    {.name = "unknown_clip_plays_nothing",
     .body = "pcm0 pcm9 pwt0 =@1,P =@2,1 \\",
     .vars = {{1, 0}, {2, 1}},
     .events = {"1010 play 0", "1010 play 9"}},
    {.name = "escape_stops_the_sound",
     .body = "pcml0 [ ]",
     .keys = "1500+esc",
     .end = RunEnd::kEsc,
     .endTime = 1500,
     .events = {"1010 play 0 loop", "1500 reset"}},
    {.name = "end_mark_leaves_the_sound_playing",
     .body = "pcml0 \\",
     .events = {"1010 play 0 loop"}},
};

class ConformanceTest : public ::testing::TestWithParam<Case> {
 protected:
  // Built when the first case asks for it and shared by the cases from then on; as a
  // function-local static it is destroyed at process exit, not after each test.
  static test::ScenarioFolder& Folder() {
    static test::ScenarioFolder folder;
    return folder;
  }
};

TEST_P(ConformanceTest, RunsAsExpected) {
  const Case& c = GetParam();
  const std::string script = c.wholeScript.empty() ? StandardScript(c.body) : c.wholeScript;
  const std::string file = Folder().Write(c.name, StandardBanks(script));
  rkora::headless::VirtualRunOptions options;
  options.seed = c.seed;
  options.maxMs = c.maxMs;
  options.maxStatements = c.maxStatements;
  options.scriptArgs = c.args;
  std::string error;
  // The parsers fill the options and explain a failure in the error text. A mistyped row therefore
  // stops here with that text instead of running with the wrong settings.
  ASSERT_TRUE(rkora::headless::ParseKeySpec(c.keys, options.keys, error)) << error;
  ASSERT_TRUE(rkora::headless::ParseOptionList(c.options, options.options, error)) << error;

  const test::RunRecord r = test::RunScenario(file, options);
  // Fatal, because after a failed load the record holds only defaults and the later checks would
  // mislead. The emptiness test guards the index into the messages.
  ASSERT_TRUE(r.loaded) << (r.messages.empty() ? "" : r.messages[0].first);
  EXPECT_EQ(r.end, c.end);
  EXPECT_EQ(r.endTime, c.endTime);
  if (c.cursor >= 0) {
    // The recorded cursor counts from the start of the whole script, so the body's start is added
    // to the row's offset.
    EXPECT_EQ(r.cursor, r.body + static_cast<uint32_t>(c.cursor));
  }
  for (const auto& [index, value] : c.vars) {
    EXPECT_EQ(r.variables[index], value) << "variable " << index;
  }
  // Checks times and order as well as content. Each presentation adds one "present" event and one
  // saved copy, so probe number n belongs to the nth such event, counting from 0.
  EXPECT_EQ(r.events, c.events);
  for (const Probe& p : c.probes) {
    SCOPED_TRACE(testing::Message()
                 << "probe at present " << p.present << " (" << p.x << ", " << p.y << ")");
    // The cast keeps the comparison signed. Compared with an unsigned size, -1 would turn into a
    // huge number and every probe of the end state would fail here.
    if (p.present >= static_cast<int>(r.presents.size())) {
      ADD_FAILURE() << "no such presentation";
      continue;
    }
    // The end state is recorded separately from the last presentation, which lets cases such as
    // pal_before_any_pal_is_palette_0 check colours without ever presenting.
    const std::vector<uint8_t>& frame = p.present < 0 ? r.frame : r.presents[p.present].frame;
    const ColourModel& colours = p.present < 0 ? r.colours : r.presents[p.present].colours;
    switch (p.where) {
      case Where::kFrame:
        EXPECT_EQ(frame[p.y * kFrameWidth + p.x], p.value);
        break;
      case Where::kColour:
        EXPECT_EQ(Rgb(colours[p.x]), p.value);
        break;
      case Where::kSurface: {
        ASSERT_GE(p.present, 0);
        const test::Presented& shown = r.presents[p.present];
        // The surface's size depends on the screen mode and options, so the probe is checked
        // against the recorded size before it indexes the pixels.
        ASSERT_LT(p.x, shown.surfaceWidth);
        ASSERT_LT(p.y, shown.surfaceHeight);
        // Three bytes per pixel, rows without padding: pixel (219, 139) on a 640 wide surface
        // starts at (139 * 640 + 219) * 3 = 267537.
        const size_t at = (size_t(p.y) * shown.surfaceWidth + p.x) * 3;
        EXPECT_EQ(
            uint32_t{shown.surface[at]} << 16 | shown.surface[at + 1] << 8 | shown.surface[at + 2],
            p.value);
        break;
      }
      case Where::kSurfaceSize: {
        ASSERT_GE(p.present, 0);
        const test::Presented& shown = r.presents[p.present];
        // Width in the high half and height in the low half let one number check both.
        EXPECT_EQ(uint32_t(shown.surfaceWidth) << 16 | uint32_t(shown.surfaceHeight), p.value);
        break;
      }
    }
  }
}

// Snapshots taken at about 40 points of the run (every tick of a short one), each restored into
// a fresh run, give the rest of the case's trace line for line.
TEST_P(ConformanceTest, RestoresFromSnapshotsToTheSameTrace) {
  const Case& c = GetParam();
  const std::string script = c.wholeScript.empty() ? StandardScript(c.body) : c.wholeScript;
  // The suffix keeps this file apart from the one RunsAsExpected writes for the same case in the
  // shared folder.
  const std::string file =
      Folder().Write(std::string(c.name) + "_snapshots", StandardBanks(script));
  rkora::headless::VirtualRunOptions options;
  options.seed = c.seed;
  options.maxMs = c.maxMs;
  options.maxStatements = c.maxStatements;
  options.scriptArgs = c.args;
  std::string error;
  ASSERT_TRUE(rkora::headless::ParseKeySpec(c.keys, options.keys, error)) << error;
  ASSERT_TRUE(rkora::headless::ParseOptionList(c.options, options.options, error)) << error;
  // Uses the row's expected end, not a measured one, so the row must end after the start or the
  // unsigned subtractions here and below would wrap.
  const uint32_t runMs = c.endTime - options.startMs;
  // A fortieth of the run, rounded up to a multiple of 10: 2510 ms gives 62, then 70. Runs under
  // 40 ms would give 0, and the lower bound of one tick also keeps the division below from
  // dividing by zero.
  const uint32_t everyMs = std::max<uint32_t>(kTickMs, (runMs / 40 + 9) / 10 * 10);
  const rkora::headless::SnapshotCheck check =
      rkora::headless::CheckSnapshots(file, options, everyMs);
  ASSERT_TRUE(check.loaded);
  // Subtracting 1 leaves out a snapshot that would fall exactly on the end: a 100 ms run with one
  // every 10 ms has 9, not 10.
  EXPECT_EQ(check.snapshots, (runMs - 1) / everyMs);  // none at the end: the run is over there
  // Non-fatal, so every snapshot that differs is listed, with the trace line where it does.
  for (const auto& d : check.disagreements) {
    ADD_FAILURE() << "snapshot at " << d.snapshotMs << " ms, line " << d.line
                  << "\n  original: " << d.expected << "\n  restored: " << d.restored;
  }
}

#ifdef RKORA_CONFORMANCE_ROUND_TRIP
// The case's scenario, extracted and packed again, runs the same; with the standard script, whose
// section list names both banks, it is the same file (other scripts leave the banks unread, and
// what the load does not read is not kept).
TEST_P(ConformanceTest, ComesBackFromExtractAndPackWithTheSameTrace) {
  const Case& c = GetParam();
  const std::string script = c.wholeScript.empty() ? StandardScript(c.body) : c.wholeScript;
  const std::string file =
      Folder().Write(std::string(c.name) + "_before_extract", StandardBanks(script));
  // Appended to the scenario's path, so the extracted files lie inside the scenario folder and
  // share its cleanup or keeping.
  const std::filesystem::path dir = file + ".extract";
  const rks::test::RoundTrip r = rks::test::ExtractThenPack(file, dir);
  ASSERT_TRUE(r.loaded);
  // Compared with an empty string rather than tested for emptiness, so that a failure prints the
  // problem.
  ASSERT_EQ(r.problem, "");
  EXPECT_EQ(r.rebuilt, r.original);
  if (c.wholeScript.empty()) {
    EXPECT_TRUE(r.sameBytes);
  }
}
#endif

// Runs every TEST_P above once per row and names each run after its row, so a single case can be
// picked with a gtest filter.
INSTANTIATE_TEST_SUITE_P(Scenarios, ConformanceTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConformanceLoadTest, AFileThatFailsToLoadReportsItsMessagesAndDoesNotRun) {
  test::ScenarioFolder folder;
  const std::string file = folder.Write("not_rks", Bytes{'R', 'K', 'X', 0, 0, 0, 0, 0, 0, 0});
  const test::RunRecord r = test::RunScenario(file, {});
  EXPECT_FALSE(r.loaded);
  // Each pair is the message text and its title. Comparing the whole list also proves that nothing
  // else was reported.
  EXPECT_EQ(r.messages,
            (std::vector<std::pair<std::string, std::string>>{{"This is not RKS file.", "Error"}}));
  EXPECT_EQ(r.end, RunEnd::kNone);  // no end: the run never started
  EXPECT_TRUE(r.events.empty());
}

}  // namespace
}  // namespace rkora
