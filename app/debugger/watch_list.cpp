/*
 * Keeps a list of script expressions and shows the present value of each. expressions_ is the
 * truth and the table a picture of it: edits change the list, then Fill lays out the rows again
 * and Refresh evaluates them against the player. One empty row always follows the last expression,
 * and typing there adds a new one. filling_ marks the table's own writes, so that Edited answers
 * only to the user's.
 */
#include "app/debugger/watch_list.h"

#include <QtWidgets/QHeaderView>

#include "driver/script_text.h"

namespace rkora::app {

WatchList::WatchList(RunDriver& driver, QWidget* parent)
    : QTableWidget(0, 2, parent), driver_(driver) {
  setObjectName(QStringLiteral("watches"));
  setHorizontalHeaderLabels({tr("Expression"), tr("Value")});
  verticalHeader()->hide();
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  setSelectionMode(QAbstractItemView::SingleSelection);
  connect(this, &QTableWidget::itemChanged, this, &WatchList::Edited);
  Fill();
}

// Takes the expressions as they are, unchecked, and emits no Changed; one that cannot be evaluated
// shows "?".
void WatchList::SetExpressions(const QStringList& expressions) {
  expressions_ = expressions;
  Fill();
}

bool WatchList::Add(const QString& expression) {
  const QString text = expression.trimmed();
  // Blank text is turned away without a notice, so leaving the entry row empty is no error.
  if (text.isEmpty()) return false;
  const std::string error = ScriptTextError(driver_.player(), text.toStdString(), false);
  if (!error.empty()) {
    Q_EMIT Refused(tr("\"%1\" is no expression: %2.").arg(text, QString::fromStdString(error)));
    return false;
  }
  expressions_ << text;
  Fill();
  Q_EMIT Changed();
  return true;
}

void WatchList::Fill() {
  filling_ = true;
  // Two expressions give three rows, and row 2 is the one for a new expression.
  setRowCount(static_cast<int>(expressions_.size()) + 1);
  // Items are filled in place: Fill runs inside an edited item's itemChanged signal, and
  // replacing that item there would free it under the table's feet.
  for (int row = 0; row < rowCount(); ++row) {
    if (item(row, 0) == nullptr) setItem(row, 0, new QTableWidgetItem);
    if (item(row, 1) == nullptr) {
      auto* value = new QTableWidgetItem;
      // Without the editable flag, a value cannot be typed over.
      value->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      setItem(row, 1, value);
    }
    // Past the end of the list, value() gives an empty string, which keeps the last row blank.
    item(row, 0)->setText(expressions_.value(row));
    item(row, 1)->setText(QString());
  }
  // Lowered before Refresh, which raises it for itself and may return early.
  filling_ = false;
  Refresh();
}

void WatchList::Refresh() {
  if (state() == QAbstractItemView::EditingState) return;
  filling_ = true;
  Player& player = driver_.player();
  // Goes over the expressions and not the rows, so the entry row gets no value.
  for (int row = 0; row < static_cast<int>(expressions_.size()); ++row) {
    const TextValue value = EvaluateExpressionText(player, expressions_[row].toStdString());
    item(row, 1)->setText(value.complete ? QString::number(value.value) : QStringLiteral("?"));
  }
  filling_ = false;
}

QString WatchList::ValueText(int row) const {
  const QTableWidgetItem* value = item(row, 1);
  return value != nullptr ? value->text() : QString();
}

void WatchList::Edited(QTableWidgetItem* changed) {
  // Without the first test, each text that Fill writes would come back here as an edit.
  if (filling_ || changed->column() != 0) return;
  const int row = changed->row();
  const QString text = changed->text().trimmed();
  if (row >= static_cast<int>(expressions_.size())) {
    // The empty last row: a new expression (refused ones leave it empty again).
    if (!Add(text)) Fill();
    return;
  }
  // Clearing an expression's text deletes it, and the rows after it move up by one.
  if (text.isEmpty()) {
    expressions_.removeAt(row);
    Fill();
    Q_EMIT Changed();
    return;
  }
  const std::string error = ScriptTextError(driver_.player(), text.toStdString(), false);
  if (!error.empty()) {
    Q_EMIT Refused(tr("\"%1\" is no expression: %2.").arg(text, QString::fromStdString(error)));
    // The list still holds the former expression, so filling from it undoes the refused text.
    Fill();
    return;
  }
  expressions_[row] = text;
  Fill();
  Q_EMIT Changed();
}

}  // namespace rkora::app
