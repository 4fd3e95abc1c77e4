// Breakpoints and watches kept per scenario file: the same bytes, loaded again or after a
// restart, get back what was set on them, wherever the file now lies. Each file's are a small
// JSON file named after the SHA-256 of its bytes, in a folder beside the settings.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>
#include <vector>

#include "driver/breakpoints.h"

namespace rkora::app {

// What the inspector keeps of one scenario.
struct KeptBreakpoints {
  std::vector<Breakpoint> breakpoints;  // hits are not kept
  std::vector<DataBreakpoint> data;
  QStringList watches;  // the Watch list's expressions
};

// The SHA-256 of a file's bytes in lowercase hex; empty when it cannot be read.
QString FileDigest(const QString& path);

class BreakpointStore {
 public:
  // `folder` holds one file per scenario (made when the first one is written).
  explicit BreakpointStore(QString folder) : folder_(std::move(folder)) {}

  // What was kept for the file of `digest`; nullopt when nothing was (or it does not read).
  std::optional<KeptBreakpoints> Read(const QString& digest) const;
  // Replaces what is kept for `digest`, atomically; false with `error` saying why.
  bool Write(const QString& digest, const KeptBreakpoints& kept, QString* error = nullptr) const;
  QString PathFor(const QString& digest) const;
  const QString& folder() const { return folder_; }

 private:
  QString folder_;
};

}  // namespace rkora::app
