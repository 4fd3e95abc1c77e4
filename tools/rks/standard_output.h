// A command's standard output, checked once it is done: a full disk, /dev/full or a closed pipe
// makes the command fail instead of ending as if all had been written.
#pragma once

namespace rks {

// Flushes standard output. When that or any earlier write failed: says so on stderr, naming the
// command and the reason, and gives 1; otherwise gives `status`.
int FinishStandardOutput(const char* command, int status);

}  // namespace rks
