// The snapshot check behind `rks trace --check-snapshots`: a run taken apart at every second and
// put together again, which must give the same trace.
//
// The run is traced once; then, at every `everyMs` of run time, a snapshot is taken, passed
// through its binary form, and restored into a fresh run of the same file, which runs to the end.
// Its lines must be the original trace's lines after that point, one for one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "headless/virtual_run.h"

namespace rkora::headless {

// Where a restored run first gave a line the original did not.
struct SnapshotDisagreement {
  uint32_t snapshotMs = 0;  // the clock when the snapshot was taken
  size_t line = 0;          // the line of the original trace that differs (1: the load line)
  std::string expected;     // that line ("" past the end of the original)
  std::string restored;     // what the restored run printed there ("" past its end)
};

struct SnapshotCheck {
  bool loaded = false;
  size_t snapshots = 0;                             // snapshots taken and restored
  std::vector<SnapshotDisagreement> disagreements;  // in the order of the snapshots
};

// Runs the check on up to `threads` threads (0: as many as suit the machine).
SnapshotCheck CheckSnapshots(const std::string& file, const VirtualRunOptions& options,
                             uint32_t everyMs = 1000, unsigned threads = 0);

}  // namespace rkora::headless
