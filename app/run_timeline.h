// The timeline of a desktop run: where the position bar seeks to.
//
// A headless run of the scenario goes on in the background, ahead of the play, as `rks render`
// runs it (a call every 10 ms of a virtual clock, the same options and switches, the random
// generator seeded with 1, the clock at 1000 ms at the start), with the keys the user pressed in
// the play at the run times they took effect. It finds the run's end (or stops at ten minutes)
// and keeps a snapshot every second (SnapshotStore, thinned within its bound). The state at a
// run time P is what `rks render --max-ms P` shows last: the nearest kept snapshot, put back into
// a second headless driver and run on to P.
//
// It knows nothing of Qt: the main window advances it from its event loop, a slice of real time
// at a time, and a key pressed in the play runs it again from the last snapshot before the key.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/snapshot_store.h"
#include "driver/run_driver.h"
#include "platform/virtual_platform.h"

namespace rkora::app {

// A key the user changed, at the run time of the call it took effect at.
struct TimelineKey {
  uint32_t runMs = 0;
  uint8_t code = 0;
  bool down = false;
};

// The run at one position.
struct TimelinePosition {
  uint32_t runMs = 0;  // the run time of its last call
  std::shared_ptr<const RunSnapshot> snapshot;
  WindowSurface surface;  // what the window shows there
  bool ended = false;     // the run ended at that call
};

class RunTimeline {
 public:
  // How far the background run goes at most.
  static constexpr uint32_t kCapMs = 600000;
  // The memory its snapshots may hold.
  static constexpr size_t kKeptBytes = size_t{56} << 20;

  // `file`: the scenario's bytes; `name`: the script's first argument; the surfaces are kept in
  // `pixels`, the form the window's surface has.
  RunTimeline(std::vector<uint8_t> file, const std::string& name, uint16_t options,
              std::vector<std::string> switches, SurfacePixels pixels);
  RunTimeline(const RunTimeline&) = delete;
  RunTimeline& operator=(const RunTimeline&) = delete;

  bool loaded() const { return loaded_; }
  // The run has a call that does not fit in a host's slice (a script that never waits): it has
  // no timeline to seek in.
  bool busy() const { return busy_; }
  const Sha256Digest& scenario() const { return background_.driver.scenarioSha256(); }

  // Runs the background run on for about `budget` of real time; false once it is over.
  bool Advance(std::chrono::microseconds budget);
  // The background run is over: it ended, or reached kCapMs.
  bool done() const { return ended_ || capped_; }
  // The run time of its end, once the background run has found it (not when it stopped at the
  // cap).
  std::optional<uint32_t> endMs() const;
  // How far the background run has come.
  uint32_t reachedMs() const { return static_cast<uint32_t>(kTickMs * background_.calls); }

  // A key the play changed at run time `runMs`: the timeline goes that way from there (the keys
  // it held after that time are another way, and go).
  void KeyChanged(uint32_t runMs, uint8_t code, bool down);
  const std::vector<TimelineKey>& keys() const { return keys_; }

  // The run at `runMs` (clamped to its end), as `rks render --max-ms` shows it; the background run
  // is taken that far first if it has not come so far. Nothing when the scenario did not load or
  // the run is busy.
  std::optional<TimelinePosition> At(uint32_t runMs);
  // The background run's recording (its calls from the start), which a play that seeked replays.
  std::shared_ptr<const RunRecording> recording() const;
  const SnapshotStore& kept() const { return kept_; }

 private:
  // One headless driver and its devices.
  struct Lane {
    Lane(uint16_t options, SurfacePixels pixels);
    VirtualHost devices;
    RunDriver driver;
    uint64_t calls = 0;  // calls made since the start of the run
    size_t nextKey = 0;  // the first key of keys_ not applied yet
  };
  // The lane's next call, with the keys due before it.
  SliceEnd Call(Lane& lane);
  // Puts a kept snapshot back into a lane.
  void Restore(Lane& lane, const KeptSnapshot& kept);
  // Keeps the background run's state after its last call.
  void Keep();
  // One call of the background run; false once it is over.
  bool Step();

  Lane background_;
  Lane scratch_;  // the seeks
  bool loaded_ = false;
  uint32_t startMs_ = 1000;  // the clock at the start of the run
  std::vector<TimelineKey> keys_;
  SnapshotStore kept_{kKeptBytes};
  bool ended_ = false;
  bool capped_ = false;
  bool busy_ = false;  // a call ran out of its slice: no seeking in this run
};

}  // namespace rkora::app
