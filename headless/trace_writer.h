// The trace: a virtual run written as JSON Lines (load, present, sound, beep, end), the same on
// every machine and every run.
//
// Hashing the 384000-byte frame of every presentation is most of the work of a trace, so frame
// hashes are computed on worker threads while the run goes on; the lines are still written
// strictly in the order the events happened, and a frame that equals the previous one reuses its
// hash.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "headless/trace_lines.h"
#include "headless/virtual_run.h"

namespace rkora::headless {

// What a traced run leaves beside its lines.
struct TraceOutcome {
  rkora::RunRecording recording;                  // the run's recording
  std::optional<rkora::ReplayMismatch> mismatch;  // a replay's first departure from its recording
  std::vector<std::string> refusals;              // what OnRefused told (a replay of another file)
};

// Runs the file as RunVirtual does and writes its lines to `out`. Returns 0 after a loaded run,
// 1 after a failed load (whose message boxes are also handed back in loadMessages) or a refused
// replay. The findings go to `findings` when it is given; they never change the lines.
int WriteTrace(const std::string& file, const VirtualRunOptions& options, std::FILE* out,
               std::vector<std::pair<std::string, std::string>>* loadMessages = nullptr,
               TraceFindings* findings = nullptr, TraceOutcome* outcome = nullptr);

// How far a trace may go besides the run's own limits.
struct TraceBounds {
  // Once this many bytes are written the run stops: the lines already made (a few dozen at
  // most) and the end line (as "limit") follow. 0: no bound.
  uint64_t maxBytes = 0;
};

// The same from a reader the host opened itself (null: the file could not be opened). A failed
// write to `out` also stops the run.
int WriteTraceFrom(const std::string& file, rkora::ByteReader* reader,
                   const VirtualRunOptions& options, std::FILE* out, const TraceBounds& bounds,
                   std::vector<std::pair<std::string, std::string>>* loadMessages = nullptr,
                   TraceFindings* findings = nullptr, TraceOutcome* outcome = nullptr);

}  // namespace rkora::headless
