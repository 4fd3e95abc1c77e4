/*
 * Gives a command its final exit status, once what is still buffered for stdout has been written
 * out.
 */
#include "tools/rks/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace rks {

int FinishStandardOutput(const char* command, int status) {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int reason = errno;
  // ferror also catches an earlier failed write; errno may then be 0, and EIO stands in.
  if (flushed && !std::ferror(stdout)) return status;
  std::fprintf(stderr, "rks %s: cannot write the output: %s\n", command,
               std::strerror(reason != 0 ? reason : EIO));
  return 1;
}

}  // namespace rks
