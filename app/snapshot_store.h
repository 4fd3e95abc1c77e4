// Snapshots kept along a run, to seek in it and to step back, within a bound on their memory.
//
// One is kept a "spacing" of run time (a second at first); once they hold more than the bound,
// every other one goes and the spacing doubles, so that a run of any length keeps snapshots over
// all of it, further apart the longer it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "codecs/window_surface.h"
#include "driver/run_snapshot.h"

namespace rkora::app {

struct KeptSnapshot {
  uint32_t runMs = 0;  // the run time it was taken at
  std::shared_ptr<const RunSnapshot> snapshot;
  // What the window showed then, kept only where a repaint from the frame buffer (what restoring
  // the snapshot shows) would not show the same: drawn and not presented yet.
  std::shared_ptr<const WindowSurface> surface;

  uint64_t calls() const { return snapshot->recording.calls; }
  size_t bytes() const;
};

class SnapshotStore {
 public:
  explicit SnapshotStore(size_t limitBytes, uint32_t spacingMs = 1000)
      : limitBytes_(limitBytes), spacingMs_(spacingMs) {}

  // Whether a snapshot at `runMs` is one to keep: none is kept yet, or it starts a new spacing.
  bool Due(uint32_t runMs) const;
  // Keeps one (after every one kept so far), thinning when over the bound.
  void Keep(KeptSnapshot kept);
  // The last one taken at or before call `calls` (null: none).
  const KeptSnapshot* AtOrBefore(uint64_t calls) const;
  // Lets go of those taken after call `calls`: the run has gone another way from there.
  void DropAfter(uint64_t calls);
  void Clear() { kept_.clear(); }

  size_t bytes() const;
  size_t size() const { return kept_.size(); }
  uint32_t spacingMs() const { return spacingMs_; }
  const std::vector<KeptSnapshot>& kept() const { return kept_; }

 private:
  size_t limitBytes_;
  uint32_t spacingMs_;
  std::vector<KeptSnapshot> kept_;  // in the order of their calls
};

}  // namespace rkora::app
