// The deterministic headless run behind `rks trace` and `rks render`: a scenario loaded and
// played on the virtual platform (virtual clock stepped by 10 ms per RunTick, key events from a
// list, recorded beeps and message boxes, the virtual wave device, and a WindowSurface that
// shows what the window would show).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codecs/window_surface.h"
#include "driver/run_driver.h"
#include "platform/byte_reader.h"
#include "platform/virtual_platform.h"
#include "player/player.h"

namespace rkora::headless {

struct KeyEvent {
  uint32_t ms;     // takes effect before the first RunTick whose clock is at or after ms
  int virtualKey;  // rkora::vk codes
  bool down;
};

struct VirtualRunOptions {
  uint32_t seed = 1;                    // random generator state before the load
  uint32_t startMs = 1000;              // the clock during the load and at ResetPlayer
  uint32_t maxMs = 600000;              // ends after the first call at or after start + maxMs
  uint64_t maxStatements = 200000000;   // statement budget of each RunTick call
  std::vector<KeyEvent> keys;           // in any order; applied in time order
  uint16_t options = 0;                 // rkora::kOption* bits
  std::vector<std::string> scriptArgs;  // the arguments after `--`
  bool logWave = false;                 // keep the wave device's log (render needs it)
  bool drawSurface = true;              // keep the WindowSurface's pixels (trace needs none)
  // Replay this recording: its header sets the options, switches, seed and start time, its
  // calls the keys and the clock, and the run ends where it ends (`keys`, `maxMs` and
  // `maxStatements` are not used).
  std::shared_ptr<const rkora::RunRecording> replay;
  // Go on from this snapshot (of this file, run with these options) instead of starting the run:
  // the clock stands at its time, and the key events up to that time have taken effect.
  std::shared_ptr<const rkora::RunSnapshot> resume;
};

// Parses `MS+KEY,MS-KEY,...` (KEY: esc space enter tab backspace f1..f12 kp0..kp9 a..z).
bool ParseKeySpec(std::string_view spec, std::vector<KeyEvent>& out, std::string& error);
// Parses a comma-separated subset of stretch, skip, debug into option bits.
bool ParseOptionList(std::string_view list, uint16_t& out, std::string& error);
// "end", "mark", "esc", "error" or "limit", as the trace names the end of a run.
const char* RunEndName(rkora::RunEnd end);

// What a virtual run reports, in the order it happens. Default implementations ignore.
class VirtualRunObserver {
 public:
  virtual ~VirtualRunObserver() = default;
  // After LoadScenario. messages: every (text, caption) shown during the load, in order.
  virtual void OnLoad(const rkora::Player& player, bool ok,
                      const std::vector<std::pair<std::string, std::string>>& messages) {
    (void)player, (void)ok, (void)messages;
  }
  // Every presentation made while RunTick runs ("disp", "cdisp", "wmove", and the repaints of
  // "wsize" and a valid "gmode"); `surface` already shows it.
  virtual void OnPresent(uint32_t t, const rkora::Player& player,
                         const rkora::WindowSurface& surface) {
    (void)t, (void)player, (void)surface;
  }
  virtual void OnSoundPlay(uint32_t t, int clip, bool loop) { (void)t, (void)clip, (void)loop; }
  virtual void OnSoundStop(uint32_t t) { (void)t; }
  virtual void OnSoundRate(uint32_t t, int32_t rate) { (void)t, (void)rate; }
  virtual void OnSoundReset(uint32_t t) { (void)t; }
  virtual void OnBeep(uint32_t t) { (void)t; }
  // After every call of the run that leaves it going on, with the clock of the call: the place
  // to take snapshots.
  virtual void OnTick(uint32_t t, const rkora::RunDriver& driver) { (void)t, (void)driver; }
  // After each timer call that did not end the run; `waited`: the call stopped at a wait that is
  // not due yet (rather than at the end of its statement budget or of a loop pass). False stops
  // the run there, and it ends as "limit".
  virtual bool KeepRunning(bool waited) {
    (void)waited;
    return true;
  }
  // Always last after a successful load. The player and the wave device (with its log when
  // logWave is set) are still alive here.
  virtual void OnEnd(uint32_t t, rkora::RunEnd reason, const rkora::Player& player,
                     const rkora::VirtualWaveDevice& wave) {
    (void)t, (void)reason, (void)player, (void)wave;
  }
  // After OnEnd: the driver with the run's recording and, in a replay, where it first parted
  // from the recorded run.
  virtual void OnFinished(const rkora::RunDriver& driver) { (void)driver; }
  // The snapshot to resume from could not be restored, or the recording to replay is of
  // another scenario file (the replay goes on) or cannot be replayed (the run does not start):
  // what the user is told.
  virtual void OnRefused(const std::string& message) { (void)message; }
};

// Loads and runs the file. Returns 0 after a loaded run, 1 after a failed load, a snapshot that
// could not be restored or a recording that cannot be replayed.
int RunVirtual(const std::string& file, const VirtualRunOptions& options,
               VirtualRunObserver& observer);
// The same from a reader the host opened itself (null: the file could not be opened); `file` is
// the name the script sees as its first argument.
int RunVirtualFrom(const std::string& file, rkora::ByteReader* reader,
                   const VirtualRunOptions& options, VirtualRunObserver& observer);

}  // namespace rkora::headless
