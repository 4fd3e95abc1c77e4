// The Watch list: expressions of the scenario language ("@3", "@@5+1", "T/60", "KS"), each with
// its value as the script would read it now. The last row is empty: typing into it adds one; an
// expression emptied is removed; one that is not an expression is refused with the reason.
#pragma once

#include <QtWidgets/QTableWidget>

#include "driver/run_driver.h"

namespace rkora::app {

class WatchList final : public QTableWidget {
  Q_OBJECT

 public:
  WatchList(RunDriver& driver, QWidget* parent);

  QStringList expressions() const { return expressions_; }
  void SetExpressions(const QStringList& expressions);
  // Adds an expression; false (with Refused) when it is not one.
  bool Add(const QString& expression);
  // Evaluates every expression anew.
  void Refresh();
  // The value shown for row `row` (as text).
  QString ValueText(int row) const;

 Q_SIGNALS:
  void Refused(const QString& why);
  // The expressions changed (to be kept with the scenario's breakpoints).
  void Changed();

 private:
  void Edited(QTableWidgetItem* item);
  void Fill();

  RunDriver& driver_;
  QStringList expressions_;
  bool filling_ = false;
};

}  // namespace rkora::app
