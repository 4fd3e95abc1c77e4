/*
 * Lists the script variables with their values, colours those that changed, and writes an edited
 * value back into the player. MarkStop records what changed between two stops; Refresh builds the
 * rows from the live values and colours them by that record. Rows move as values become zero or
 * not, so a row is tied to its variable by the number stored in its value cell. Edited and Refresh
 * share filling_, which keeps the table's own writes from being taken for edits. A stop needs
 * MarkStop first and then Refresh for the marks to show.
 */
#include "app/debugger/variables_table.h"

#include <QtWidgets/QHeaderView>

namespace rkora::app {

namespace {

const QColor kChangedColour(255, 215, 120);
constexpr int kIndexRole = Qt::UserRole;

}  // namespace

VariablesTable::VariablesTable(RunDriver& driver, QWidget* parent)
    : QTableWidget(0, 2, parent), driver_(driver) {
  setObjectName(QStringLiteral("variables"));
  setHorizontalHeaderLabels({tr("Variable"), tr("Value")});
  verticalHeader()->hide();
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  horizontalHeader()->setStretchLastSection(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed);
  connect(this, &QTableWidget::itemChanged, this, &VariablesTable::Edited);
  // MarkStop comes before the first Refresh, which reads its marks. The recorded values start at
  // zero, so any variable that is not zero now begins as changed.
  MarkStop();
  Refresh();
}

void VariablesTable::MarkStop() {
  const std::array<int16_t, kVariableCount>& values = driver_.player().variables;
  // The comparison must come before the copy below, or every variable would equal its recorded
  // value and nothing would be marked.
  for (int i = 0; i < kVariableCount; ++i) changedAtStop_[i] = values[i] != atStop_[i];
  atStop_ = values;
}

void VariablesTable::SetNonZeroOnly(bool on) {
  nonZeroOnly_ = on;
  Refresh();
}

void VariablesTable::Refresh() {
  // An edit under way is left alone until it is done.
  if (state() == QAbstractItemView::EditingState) return;
  const std::array<int16_t, kVariableCount>& values = driver_.player().variables;
  // Variables that are not zero come first and the rest follow, each group by number. If only @3
  // and @7 are not zero, the rows run @3, @7, @0, @1 and so on.
  std::vector<int> order;
  for (int i = 0; i < kVariableCount; ++i) {
    if (values[i] != 0) order.push_back(i);
  }
  if (!nonZeroOnly_) {
    for (int i = 0; i < kVariableCount; ++i) {
      if (values[i] == 0) order.push_back(i);
    }
  }
  // Setting a text, a flag or a colour emits itemChanged, which leads to Edited; the flag makes
  // Edited ignore these.
  filling_ = true;
  setRowCount(static_cast<int>(order.size()));
  const bool editable = driver_.paused();
  for (int row = 0; row < static_cast<int>(order.size()); ++row) {
    const int index = order[row];
    // Items are reused from one refresh to the next, so every property that can differ by variable
    // is set again below, the empty brush included.
    QTableWidgetItem* name = item(row, 0);
    if (name == nullptr) {
      name = new QTableWidgetItem;
      name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      setItem(row, 0, name);
    }
    QTableWidgetItem* value = item(row, 1);
    if (value == nullptr) {
      value = new QTableWidgetItem;
      setItem(row, 1, value);
    }
    name->setText(QStringLiteral("@%1").arg(index));
    value->setData(kIndexRole, index);
    value->setText(QString::number(values[index]));
    value->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable |
                    (editable ? Qt::ItemIsEditable : Qt::NoItemFlags));
    // Changed on the way to this stop, or since it (a run going on, or an edit).
    const bool changed = changedAtStop_[index] || values[index] != atStop_[index];
    const QBrush mark = changed ? QBrush(kChangedColour) : QBrush();
    name->setBackground(mark);
    value->setBackground(mark);
  }
  filling_ = false;
}

void VariablesTable::Edited(QTableWidgetItem* item) {
  // The number is stored only in the value column, so a change in the name column has no variable
  // to go to.
  if (filling_ || item->column() != 1) return;
  const int index = item->data(kIndexRole).toInt();
  if (index < 0 || index >= kVariableCount) return;
  bool ok = false;
  const QString typed = item->text().trimmed();
  const int value = typed.toInt(&ok);
  // Read before any refresh, for the message that names the value the variable keeps.
  const int16_t kept = driver_.player().variables[index];
  // What a variable can hold: -32768 to 32767, or the same 16 bits written from 0 to 65535.
  if (!ok || value < -32768 || value > 65535) {
    RefreshAfterEdit();
    Q_EMIT Refused(tr("\"%1\" is not a value for @%2 (a whole number from -32768 to 32767): it "
                      "keeps %3.")
                       .arg(typed)
                       .arg(index)
                       .arg(kept));
    return;
  }
  // Checked again here, because the run may have gone on after the cell was made editable.
  if (!driver_.paused()) {
    RefreshAfterEdit();
    Q_EMIT Refused(tr("@%1 can be changed only while the run is paused.").arg(index));
    return;
  }
  // Stored as the scripts store: the low 16 bits.
  driver_.player().variables[index] = static_cast<int16_t>(static_cast<uint16_t>(value));
  RefreshAfterEdit();
}

void VariablesTable::RefreshAfterEdit() {
  if (!nonZeroOnly_) {
    Refresh();
    return;
  }
  // Runs from the event loop, once the signal has returned; Qt drops the call if the table is
  // destroyed before that.
  QMetaObject::invokeMethod(this, &VariablesTable::Refresh, Qt::QueuedConnection);
}

// Searches the rows one by one, since their order changes with the values. A variable that is zero
// has no row while only the others are shown.
int VariablesTable::RowOf(int index) const {
  for (int row = 0; row < rowCount(); ++row) {
    if (item(row, 1) != nullptr && item(row, 1)->data(kIndexRole).toInt() == index) return row;
  }
  return -1;
}

bool VariablesTable::IsMarkedChanged(int index) const {
  const int row = RowOf(index);
  // Reads the colour that the last Refresh gave the row, so a later change does not count yet; an
  // unmarked row has an empty brush, whose style is NoBrush.
  return row >= 0 && item(row, 1)->background().style() != Qt::NoBrush;
}

}  // namespace rkora::app
