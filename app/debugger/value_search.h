// The value search: which variables hold a value, narrowed down step by step as the run goes on.
// A new search lists the variables equal to V; each refinement keeps, of those listed, the ones
// equal to V now, or the ones that changed, or did not, since the search or refinement before.
// A variable activated in the list asks for a data breakpoint on it.
#pragma once

#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QWidget>
#include <array>
#include <vector>

#include "driver/run_driver.h"

namespace rkora::app {

class ValueSearch final : public QWidget {
  Q_OBJECT

 public:
  enum class Refinement { kEqual, kChanged, kUnchanged };

  ValueSearch(RunDriver& driver, QWidget* parent);

  // Every variable equal to the value typed; false (with Refused) when it is no value.
  bool Search();
  bool Refine(Refinement how);
  const std::vector<int>& found() const { return found_; }
  QLineEdit* value() const { return value_; }
  QListWidget* results() const { return results_; }
  // Shows the values of the variables found as they are now.
  void Refresh();

 Q_SIGNALS:
  void Refused(const QString& why);
  void DataBreakpointAsked(int variable);

 private:
  bool TypedValue(int16_t* value);
  void Keep(std::vector<int> found);

  RunDriver& driver_;
  QLineEdit* value_;
  QListWidget* results_;
  QLabel* summary_;
  std::vector<int> found_;
  std::array<int16_t, kVariableCount> atSearch_{};  // the values at the last search or refinement
  bool searched_ = false;
};

}  // namespace rkora::app
