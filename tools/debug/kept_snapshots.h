// The snapshots a debug run keeps to go back in: one a second of run time at first, within a
// bound on their memory. Over the bound every other one goes (never the first, the start of the
// run, nor the last) and the spacing doubles, so that a run of any length keeps snapshots over all
// of it, further apart the longer it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "driver/run_snapshot.h"

namespace rks::debug {

class KeptSnapshots {
 public:
  explicit KeptSnapshots(size_t limitBytes, uint32_t spacingMs = 1000)
      : limitBytes_(limitBytes), spacingMs_(spacingMs) {}

  // Whether a snapshot at run time `runMs` is one to keep: none is kept yet, or it starts a new
  // spacing.
  bool Due(uint32_t runMs) const;
  // Keeps one taken after every one kept so far.
  void Keep(uint32_t runMs, rkora::RunSnapshot snapshot);
  // The last one taken at or before call `calls` (null: none).
  const rkora::RunSnapshot* AtOrBefore(uint64_t calls) const;
  // Lets go of those taken after call `calls`: the run goes another way from there.
  void DropAfter(uint64_t calls);
  void Clear();

  size_t size() const { return kept_.size(); }
  size_t bytes() const { return bytes_; }

 private:
  struct Kept {
    uint32_t runMs = 0;
    rkora::RunSnapshot snapshot;
    size_t bytes = 0;
  };

  size_t limitBytes_;
  uint32_t spacingMs_;
  std::vector<Kept> kept_;  // in the order of their calls
  size_t bytes_ = 0;
};

}  // namespace rks::debug
