// The page player's WebAssembly interface: one run driver, and the calls the page's script makes
// on it (see web/site/engine.js). Every call runs to completion; time moves only between calls,
// as the page's 10 ms timer or the tests' virtual clock move it.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "driver/run_driver.h"
#include "driver/sha256.h"
#include "platform/byte_reader.h"
#include "platform/virtual_platform.h"
#include "player/load_report.h"
#include "player/sound_playback.h"
#include "web/engine/browser_host.h"
#include "web/engine/browser_imports.h"

namespace rkora::web {
namespace {

struct Page {
  PageClock clock;
  VirtualKeys keys;
  PageBeeper beeper;
  PageMessageBoxes messages;
  PageWaveDevice wave;
  PageScreen screen;
  std::unique_ptr<RunDriver> driver;
  std::vector<std::string> arguments;
  std::string text;            // the last text handed out (rk_text_length tells its length)
  rkora::Sha256 fileHash;      // of the file being placed, piece by piece (rk_hash_piece)
  std::vector<uint8_t> bytes;  // the last bytes handed out (rk_bytes_length tells their length)
  // The recording a replay plays: its start time makes the recorded readings run time.
  std::shared_ptr<const rkora::RunRecording> replay;
};

Page& ThePage() {
  static Page page;
  return page;
}

void CreateDriver(uint16_t options) {
  Page& page = ThePage();
  page.driver.reset();
  Host host;
  host.clock = &page.clock;
  host.keys = &page.keys;
  host.beeper = &page.beeper;
  host.messages = &page.messages;
  host.wave = &page.wave;
  page.driver = std::make_unique<RunDriver>(host, options, &page.screen);
  // The surface keeps its pixels as the canvas takes them, so a frame is shown without a copy.
  page.driver->set_surface_pixels(SurfacePixels::kRgba32);
  page.screen.Attach(*page.driver);
}

RunDriver& Driver() {
  Page& page = ThePage();
  if (page.driver == nullptr) CreateDriver(0);
  return *page.driver;
}

}  // namespace
}  // namespace rkora::web

using rkora::web::Driver;
using rkora::web::Page;
using rkora::web::ThePage;

// Memory the script fills before a call (file bytes, strings); freed with rk_free.
RKORA_EXPORT(rk_alloc) uint8_t* rk_alloc(size_t size) {
  return static_cast<uint8_t*>(std::malloc(size == 0 ? 1 : size));
}
RKORA_EXPORT(rk_free) void rk_free(uint8_t* block) {
  std::free(block);
}

// A new player with these option bits (stretch 1, skip 2, debug 4), as the desktop's window is
// created with the stored options.
RKORA_EXPORT(rk_init) void rk_init(uint32_t options) {
  rkora::web::CreateDriver(static_cast<uint16_t>(options));
}

// The random generator's state, as the desktop seeds it from the clock at start-up.
RKORA_EXPORT(rk_seed) void rk_seed(uint32_t state) {
  Driver().player().random.Seed(state);
}

// The command line the script sees: the file's name first, then the switches.
RKORA_EXPORT(rk_clear_arguments) void rk_clear_arguments() {
  ThePage().arguments.clear();
}
RKORA_EXPORT(rk_add_argument) void rk_add_argument(const char* text, size_t length) {
  ThePage().arguments.emplace_back(text, length);
}

// Loads a scenario from bytes; `opened` 0 stands for a file that could not be read. Gives 1 on
// success; on failure the message boxes came through the message_box import.
RKORA_EXPORT(rk_load) int32_t rk_load(const uint8_t* bytes, size_t length, int32_t opened) {
  rkora::RunDriver& driver = Driver();
  driver.player().arguments = ThePage().arguments;
  rkora::MemoryReader reader(std::span<const uint8_t>(bytes, length));
  return driver.LoadFrom(opened != 0 ? &reader : nullptr) ? 1 : 0;
}

// A large file is hashed piece by piece as the page places it (rk_hash_reset, then rk_hash_piece
// for each piece in order) and loaded with that hash (rk_load_hashed), so that no single call
// reads the whole file twice.
RKORA_EXPORT(rk_hash_reset) void rk_hash_reset() {
  ThePage().fileHash = rkora::Sha256();
}
RKORA_EXPORT(rk_hash_piece) void rk_hash_piece(const uint8_t* bytes, size_t length) {
  ThePage().fileHash.Update(std::span<const uint8_t>(bytes, length));
}
// The load leaves the clips' samples to rk_fill_clips (RunDriver::LoadInSteps), which the page
// calls in tasks of their own until it gives 1; the bytes stay in place until then.
RKORA_EXPORT(rk_load_hashed) int32_t rk_load_hashed(const uint8_t* bytes, size_t length) {
  rkora::RunDriver& driver = Driver();
  driver.player().arguments = ThePage().arguments;
  return driver.LoadInSteps(std::span<const uint8_t>(bytes, length), ThePage().fileHash.Finish())
             ? 1
             : 0;
}
// Fills the clips a load left, about `budgetBytes` of them; 1 once the load is complete.
RKORA_EXPORT(rk_fill_clips) int32_t rk_fill_clips(double budgetBytes) {
  return Driver().FillClips(static_cast<uint64_t>(budgetBytes)) ? 1 : 0;
}

// Play: the loaded scenario from its beginning.
RKORA_EXPORT(rk_start) void rk_start() {
  Driver().Start();
}

// One timer period's share of running (0 waiting, 1 more to do, 2 ended).
RKORA_EXPORT(rk_run_for) int32_t rk_run_for(uint32_t shareMs) {
  return static_cast<int32_t>(Driver().RunFor(shareMs));
}

// One slice as a responsive host runs it (0 waiting, 1 more to do, 2 ended); the page's own loop
// decides how many fit in a timer period and what time each one sees.
RKORA_EXPORT(rk_run_host_slice) int32_t rk_run_host_slice() {
  return static_cast<int32_t>(Driver().RunHostSlice());
}

// After a slice that ended waiting: the ms of the scripts' clock, from its reading now, before
// which every slice would only wait again (RunDriver::QuietMs), so that the page may sleep until
// then unless a key changes; -1 when the next tick's slice may do more.
RKORA_EXPORT(rk_quiet_ms) double rk_quiet_ms() {
  const std::optional<uint32_t> quiet = Driver().QuietMs();
  return quiet ? static_cast<double>(*quiet) : -1.0;
}

// One RunTick with a statement budget (the tests' virtual clock runs one per tick).
RKORA_EXPORT(rk_run_slice) int32_t rk_run_slice(uint64_t statements) {
  return static_cast<int32_t>(Driver().RunSlice(statements));
}

// Why the run ended: 0 not ended, 1 end of the text, 2 end mark, 3 ESC, 4 script error, 5 limit.
RKORA_EXPORT(rk_run_end) int32_t rk_run_end() {
  return static_cast<int32_t>(Driver().player().runEnd);
}

// Stop (and ESC after the run): silence the sound that plays.
RKORA_EXPORT(rk_stop_sound) void rk_stop_sound() {
  rkora::StopSound(Driver().player());
}

RKORA_EXPORT(rk_key) void rk_key(int32_t virtualKey, int32_t down) {
  ThePage().keys.SetDown(virtualKey, down != 0);
}
RKORA_EXPORT(rk_release_keys) void rk_release_keys() {
  ThePage().keys.ReleaseAll();
}

// An option changed: stretch and debug change the content size, as the desktop's menu does.
RKORA_EXPORT(rk_set_options) void rk_set_options(uint32_t options) {
  rkora::RunDriver& driver = Driver();
  const uint16_t before = driver.player().options;
  driver.player().options = static_cast<uint16_t>(options);
  const uint16_t resizing = rkora::kOptionStretch | rkora::kOptionDebug;
  if ((before ^ options) & resizing) driver.ResizeWindow();
}

// The repaint the engine asked for through repaint_requested, from the page's event loop.
RKORA_EXPORT(rk_repaint_pending) void rk_repaint_pending() {
  Driver().RepaintPending();
}

RKORA_EXPORT(rk_surface_width) int32_t rk_surface_width() {
  return Driver().surface().width();
}
RKORA_EXPORT(rk_surface_height) int32_t rk_surface_height() {
  return Driver().surface().height();
}
// The window's content as width x height red, green, blue, alpha bytes, top row first.
RKORA_EXPORT(rk_surface_rgba) const uint8_t* rk_surface_rgba() {
  return reinterpret_cast<const uint8_t*>(Driver().surface().xrgb().data());
}

// What the last load repaired: rk_load_notes() notes, each one line (rk_load_note, then
// rk_text_length), for the notice the page shows after a load.
RKORA_EXPORT(rk_load_notes) int32_t rk_load_notes() {
  return static_cast<int32_t>(Driver().player().loadReport.notes.size());
}
RKORA_EXPORT(rk_load_note) const char* rk_load_note(int32_t index) {
  const std::vector<rkora::LoadNote>& notes = Driver().player().loadReport.notes;
  std::string& text = ThePage().text;
  text = index >= 0 && static_cast<size_t>(index) < notes.size()
             ? rkora::DescribeLoadNote(notes[static_cast<size_t>(index)])
             : std::string();
  return text.c_str();
}
RKORA_EXPORT(rk_text_length) size_t rk_text_length() {
  return ThePage().text.size();
}

// The loaded script's text (the header and the body), for the keys the page offers on a touch
// screen; rk_text_length tells its length.
RKORA_EXPORT(rk_script_text) const char* rk_script_text() {
  const rkora::Player& player = Driver().player();
  std::string& text = ThePage().text;
  text = player.HasScript()
             ? std::string(reinterpret_cast<const char*>(player.text()), player.scriptLength)
             : std::string();
  return text.c_str();
}

// ---------------------------------------------------------------------------------------------
// Seeking, saved states and recordings (driver/run_snapshot.h, driver/run_recording.h): bytes go
// out through rk_bytes (rk_bytes_length), messages for the user through rk_text_length.

RKORA_EXPORT(rk_text) const char* rk_text() {
  return ThePage().text.c_str();
}
RKORA_EXPORT(rk_bytes_length) size_t rk_bytes_length() {
  return ThePage().bytes.size();
}

// Without the surface's pixels, presentations only count: the page's background run, which
// finds the run's length and keeps its seek points, draws nothing.
RKORA_EXPORT(rk_set_draw_surface) void rk_set_draw_surface(int32_t on) {
  Driver().set_draw_surface(on != 0);
}

// The loaded scenario file's SHA-256 (32 bytes), which saved states are kept by.
RKORA_EXPORT(rk_scenario_sha256) const uint8_t* rk_scenario_sha256() {
  return Driver().scenarioSha256().data();
}

// The run as a saved state (its binary form).
RKORA_EXPORT(rk_take_snapshot) const uint8_t* rk_take_snapshot() {
  std::vector<uint8_t>& bytes = ThePage().bytes;
  bytes = rkora::EncodeSnapshot(Driver().TakeSnapshot());
  return bytes.data();
}

// Puts a saved state back; with a recording (`pathLength` > 0) of the run it was taken in, the
// run's recording goes on from that one (a seek on the background run's path). Gives the state's
// run time in ms, or -1 with the reason in rk_text (another scenario file, damaged bytes).
RKORA_EXPORT(rk_restore_snapshot)
double rk_restore_snapshot(const uint8_t* bytes, size_t length, const uint8_t* path,
                           size_t pathLength) {
  std::string& error = ThePage().text;
  error.clear();
  rkora::RunSnapshot snapshot;
  if (!rkora::DecodeSnapshot(std::span<const uint8_t>(bytes, length), snapshot, error)) return -1;
  rkora::RunDriver& driver = Driver();
  bool restored;
  if (pathLength > 0) {
    rkora::RunRecording recording;
    std::string ignored;
    restored =
        rkora::DecodeRecording(std::span<const uint8_t>(path, pathLength), recording, ignored)
            ? driver.RestoreSnapshotOnPath(snapshot, recording, error)
            : driver.RestoreSnapshot(snapshot, error);
  } else {
    restored = driver.RestoreSnapshot(snapshot, error);
  }
  if (!restored) return -1;
  ThePage().replay.reset();
  return static_cast<uint32_t>(snapshot.clockMs - snapshot.recording.runStartMs);
}

// The run's recording in its file form (.rkrec), with the program that made it.
RKORA_EXPORT(rk_recording)
const uint8_t* rk_recording(const char* version, size_t versionLength) {
  rkora::RunRecording recording = Driver().recording();
  recording.header.playerVersion.assign(version, versionLength);
  std::vector<uint8_t>& bytes = ThePage().bytes;
  bytes = rkora::EncodeRecording(recording);
  return bytes.data();
}

// Starts the loaded scenario's run as the recording was set up, to replay it. 0, with the reason
// in rk_text, for bytes that are no recording, one of another scenario file, or one that does
// not start at the start of a run.
RKORA_EXPORT(rk_start_replay) int32_t rk_start_replay(const uint8_t* bytes, size_t length) {
  Page& page = ThePage();
  auto recording = std::make_shared<rkora::RunRecording>();
  if (!rkora::DecodeRecording(std::span<const uint8_t>(bytes, length), *recording, page.text)) {
    return 0;
  }
  rkora::RunDriver& driver = Driver();
  // The switches come from the recording; the file's name stays the page's.
  if (!driver.StartReplay(recording, /*anyScenario=*/false, page.text)) return 0;
  page.replay = recording;
  return 1;
}

// The run time (ms) of the next recorded call's first clock reading: the page runs it once its
// run has come that far. -1 when the recording is over or no replay goes on.
RKORA_EXPORT(rk_replay_next_ms) double rk_replay_next_ms() {
  const Page& page = ThePage();
  const std::optional<uint32_t> at = Driver().NextReplayClock();
  if (page.replay == nullptr || !Driver().replaying() || !at) return -1;
  return static_cast<uint32_t>(*at - page.replay->header.startMs);
}

// Runs the next recorded call (0 waiting, 1 more to do, 2 ended); -1 when the recording is over,
// and the run goes on with the page's own readings.
RKORA_EXPORT(rk_replay_call) int32_t rk_replay_call() {
  rkora::SliceEnd end;
  if (!Driver().ReplayCall(end)) return -1;
  return static_cast<int32_t>(end);
}

// Where the replay first parted from its recording: 0 nowhere; else 1, with "tick N (run time
// M ms): what differed" in rk_text.
RKORA_EXPORT(rk_replay_mismatch) int32_t rk_replay_mismatch() {
  const std::optional<rkora::ReplayMismatch>& mismatch = Driver().replayMismatch();
  if (!mismatch) return 0;
  ThePage().text = "tick " + std::to_string(mismatch->call) + " (run time " +
                   std::to_string(mismatch->runMs) + " ms): " + mismatch->what;
  return 1;
}
