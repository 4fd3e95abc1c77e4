// A log of presentation delays, for measuring: when the run driver asked for each presentation
// and when the window's content holding it was handed to the display server.
//
// Off unless RKORA_PRESENT_LOG names a file. Each presentation is one line "asked shown", both in
// microseconds of the steady clock, written as it is shown (a measuring run may end by a signal).
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

namespace rkora::app {

class PresentationLog {
 public:
  // Opens the file that RKORA_PRESENT_LOG names, if any.
  PresentationLog();
  ~PresentationLog();
  PresentationLog(const PresentationLog&) = delete;
  PresentationLog& operator=(const PresentationLog&) = delete;

  bool enabled() const { return file_ != nullptr; }
  // A presentation was asked for.
  void Asked();
  // The window's content went to the display server: every presentation asked for since the
  // last time has been shown.
  void Shown();

 private:
  static int64_t NowMicroseconds();

  std::FILE* file_ = nullptr;
  std::vector<int64_t> waiting_;  // asked, not yet shown
};

}  // namespace rkora::app
