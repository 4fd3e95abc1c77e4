// The Log pane: what the log points reported, one line each with the script line it was hit on,
// oldest first. The newest are kept when there are very many.
#pragma once

#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QWidget>

#include "driver/breakpoints.h"

namespace rkora::app {

class LogPane final : public QWidget {
  Q_OBJECT

 public:
  explicit LogPane(QWidget* parent);

  // One message, shown as "line N: text" (lines counted from 1).
  void Append(const LogEntry& entry, const QString& text);
  void Clear();
  QStringList Lines() const;
  // Messages since the pane was last shown in front (for its tab's title).
  int unseen() const { return unseen_; }
  void MarkSeen() { unseen_ = 0; }

 private:
  QPlainTextEdit* text_;
  int unseen_ = 0;
};

}  // namespace rkora::app
