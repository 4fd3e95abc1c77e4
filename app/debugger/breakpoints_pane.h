// The Breakpoints pane: every breakpoint of the script, and every data breakpoint.
//
// A line or statement breakpoint's row shows where it is and its hits so far; its condition (in
// the scenario language: "@3>100", ">@3,100", "KS"), its hit rule ("every", "on 5": on the 5th
// hit only, "every 5": on every 5th) and its log message ("x is {@3}": report and go on) are
// edited in place, and the box before it turns it off and on. Data breakpoints are added from
// the bar below: "stop when @N changes", or with a value, "when @N becomes V".
#pragma once

#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QWidget>
#include <optional>

#include "driver/run_driver.h"

namespace rkora::app {

class ScriptPane;

// The hit rule as the pane writes it ("every", "on 5", "every 5", ">= 5"), and back ("from 5"
// too; nullopt when the text is none of those).
QString HitRuleText(HitRule rule, uint32_t count);
struct ParsedHitRule {
  HitRule rule = HitRule::kEvery;
  uint32_t count = 1;
};
std::optional<ParsedHitRule> ParseHitRule(const QString& text);

class BreakpointsPane final : public QWidget {
  Q_OBJECT

 public:
  enum Column { kWhere, kCondition, kHitRule, kLogMessage, kHits };

  BreakpointsPane(RunDriver& driver, const ScriptPane& script, QWidget* parent);

  // Lists the breakpoints anew (after a change elsewhere: a click on the margin, a load).
  void Rebuild();
  // Updates the hits so far.
  void Refresh();
  // Starts editing the condition of the breakpoint on `line` (the first one there).
  void EditLine(int line);
  // A data breakpoint on @variable, stopping when it changes or, given a value, when it becomes
  // that value.
  void AddData(int variable, std::optional<int16_t> becomes);

  QTreeWidget* list() const { return list_; }
  // The row of breakpoint `index` (of Breakpoints::all()), or of data breakpoint `index`.
  QTreeWidgetItem* BreakpointRow(size_t index) const;
  QTreeWidgetItem* DataRow(size_t index) const;
  QLineEdit* dataVariable() const { return dataVariable_; }
  QLineEdit* dataValue() const { return dataValue_; }
  void RemoveSelected();
  bool AddTypedData();

 Q_SIGNALS:
  void Changed();
  void Refused(const QString& why);

 private:
  void Edited(QTreeWidgetItem* item, int column);

  RunDriver& driver_;
  const ScriptPane& script_;
  QTreeWidget* list_;
  QTreeWidgetItem* lines_;  // the two groups of rows
  QTreeWidgetItem* data_;
  QLineEdit* dataVariable_;
  QLineEdit* dataValue_;
  bool filling_ = false;
};

}  // namespace rkora::app
