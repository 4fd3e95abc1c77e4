// Breakpoints and watches kept per scenario file: the same bytes, loaded again or after a
// restart, get back what was set on them, wherever the file now lies. Each file's are a small
// JSON file named after the SHA-256 of its bytes, in a folder beside the settings. Only the files
// of the scenarios most recently used are kept, so that the folder does not grow without end.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>
#include <vector>

#include "driver/breakpoints.h"

namespace rkora::app {

// What the debugger keeps of one scenario.
struct KeptBreakpoints {
  std::vector<Breakpoint> breakpoints;  // hits are not kept
  std::vector<DataBreakpoint> data;
  QStringList watches;  // the Watch list's expressions
};

// The SHA-256 of a file's bytes in lowercase hex; empty when it cannot be read.
QString FileDigest(const QString& path);

class BreakpointStore {
 public:
  static constexpr int kKeptScenarios = 200;

  // `folder` holds one file per scenario (made when the first one is written), of at most
  // `kept` scenarios.
  explicit BreakpointStore(QString folder, int kept = kKeptScenarios)
      : folder_(std::move(folder)), keep_(kept) {}

  // What was kept for the file of `digest`; nullopt when nothing was (or it does not read). A
  // file read counts as used now.
  std::optional<KeptBreakpoints> Read(const QString& digest) const;
  // Replaces what is kept for `digest`, atomically (nothing to keep removes its file); false with
  // `error` saying why. The files of the scenarios used longest ago beyond the number kept go.
  bool Write(const QString& digest, const KeptBreakpoints& kept, QString* error = nullptr) const;
  QString PathFor(const QString& digest) const;
  const QString& folder() const { return folder_; }

 private:
  void RemoveLeastRecent() const;

  QString folder_;
  int keep_;
};

}  // namespace rkora::app
