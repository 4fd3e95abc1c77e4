// The State pane's tree: where the run is and why it stands, the open calls, loop counters and
// blocks with their script lines, the tick clock, the sound, the options, the screen mode and
// the eight views.
#pragma once

#include <QtWidgets/QTreeWidget>
#include <functional>

#include "app/debugger/script_pane.h"
#include "driver/run_driver.h"

namespace rkora::app {

class RunStateTree final : public QTreeWidget {
  Q_OBJECT

 public:
  // `sampleRate` gives the rate the wave device plays at.
  RunStateTree(RunDriver& driver, const ScriptPane& script, std::function<uint32_t()> sampleRate,
               QWidget* parent);

  void Refresh();

  // The section of that title (its children are the entries), for the tests.
  QTreeWidgetItem* Section(const QString& title) const;
  // The text of a section's entries, one per child.
  QStringList Entries(const QString& title) const;

 private:
  QTreeWidgetItem* AddSection(const QString& title);
  void Fill(QTreeWidgetItem* section, const QStringList& entries, const QString& summary = {});
  QString Where(uint32_t pos) const;

  RunDriver& driver_;
  const ScriptPane& script_;
  std::function<uint32_t()> sampleRate_;
};

// The words for why a slice stopped, as the State pane and the status line say them.
QString RunEndText(RunEnd end);

}  // namespace rkora::app
