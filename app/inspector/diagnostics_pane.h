// The Diagnostics pane: the place for the interpreter's script diagnostics (counts of what a run
// met that a script should not do). Until the interpreter keeps them it says so.
#pragma once

#include <QtWidgets/QTreeWidget>

namespace rkora::app {

class DiagnosticsPane final : public QTreeWidget {
  Q_OBJECT

 public:
  explicit DiagnosticsPane(QWidget* parent);

  // Shows the counters of the run; there are none to show yet.
  void Refresh();
};

}  // namespace rkora::app
