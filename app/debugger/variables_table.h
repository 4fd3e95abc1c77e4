// The 1024 script variables: those that are not zero first (or only those), the ones changed
// since the last stop marked, and each editable while the run is paused.
#pragma once

#include <QtWidgets/QTableWidget>
#include <array>

#include "driver/run_driver.h"

namespace rkora::app {

class VariablesTable final : public QTableWidget {
  Q_OBJECT

 public:
  VariablesTable(RunDriver& driver, QWidget* parent);

  // A stop: the variables that changed since the stop before are marked, and the values as they
  // are now become those later changes are measured against.
  void MarkStop();
  void Refresh();
  void SetNonZeroOnly(bool on);

  // The row that shows variable `index`, or -1 when it is not listed.
  int RowOf(int index) const;
  bool IsMarkedChanged(int index) const;

 Q_SIGNALS:
  // An edit that was not taken, and why.
  void Refused(const QString& why);

 private:
  void Edited(QTableWidgetItem* item);
  // Refresh, from inside an edited item's itemChanged signal: at once while every variable has
  // its row; queued while only the non-zero ones are shown, since fewer rows could delete the
  // very item the signal is about.
  void RefreshAfterEdit();

  RunDriver& driver_;
  std::array<int16_t, kVariableCount> atStop_{};      // the values at the last stop
  std::array<bool, kVariableCount> changedAtStop_{};  // changed between the two last stops
  bool nonZeroOnly_ = false;
  bool filling_ = false;  // the table's own changes are no edits
};

}  // namespace rkora::app
