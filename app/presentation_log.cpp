/*
 * Keeps the times of requests in memory and, once the content is shown, writes each of them with
 * one common end time.
 */
#include "app/presentation_log.h"

#include <chrono>
#include <cstdlib>

namespace rkora::app {

PresentationLog::PresentationLog() {
  const char* path = std::getenv("RKORA_PRESENT_LOG");
  if (path == nullptr || *path == '\0') return;
  file_ = std::fopen(path, "w");
  // The log then stays off, because file_ is still null and the other methods test it.
  if (file_ == nullptr) std::perror(path);
}

PresentationLog::~PresentationLog() {
  if (file_ != nullptr) std::fclose(file_);
}

int64_t PresentationLog::NowMicroseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void PresentationLog::Asked() {
  if (file_ != nullptr) waiting_.push_back(NowMicroseconds());
}

void PresentationLog::Shown() {
  if (file_ == nullptr || waiting_.empty()) return;
  const int64_t now = NowMicroseconds();
  // Requests at 100 and 250 shown at 400 give the lines "100 400" and "250 400".
  for (const int64_t asked : waiting_) {
    std::fprintf(file_, "%lld %lld\n", static_cast<long long>(asked), static_cast<long long>(now));
  }
  std::fflush(file_);
  waiting_.clear();
}

}  // namespace rkora::app
