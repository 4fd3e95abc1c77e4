// The Diagnostics pane: what the run forgave so far (a variable that does not exist, a division
// by 0, a number that names nothing, ...) with the script line and column where each first
// happened and how often, and the cause of a script error that ended the run.
#pragma once

#include <QtWidgets/QTreeWidget>

namespace rkora {
class RunDriver;
}

namespace rkora::app {

class DiagnosticsPane final : public QTreeWidget {
  Q_OBJECT

 public:
  DiagnosticsPane(const RunDriver& driver, QWidget* parent);

  // Shows the run's counters as they are now.
  void Refresh();

 private:
  const RunDriver& driver_;
};

}  // namespace rkora::app
