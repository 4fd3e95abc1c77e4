/*
 * Lists the driver's breakpoints and data breakpoints in a tree and turns edits in it into changes
 * of the driver's list. The driver holds the truth: each row carries the index of its entry, and
 * after a change or a refused edit of a cell Rebuild writes the rows from the driver again.
 * Filling the rows fires the same itemChanged signal as an edit by the user, so filling_ is set
 * meanwhile and Edited returns at once. Changed tells the outside that the list differs, Refused
 * why an input was not taken.
 */
#include "app/debugger/breakpoints_pane.h"

#include <QtCore/QRegularExpression>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "app/debugger/flow_layout.h"
#include "app/debugger/script_pane.h"
#include "driver/script_text.h"

namespace rkora::app {

namespace {

// The item data role, in the first column, under which a row keeps its index into the driver's
// list.
constexpr int kIndexRole = Qt::UserRole;

}  // namespace

// ParseHitRule must accept what this writes, because the user edits this very text in the cell:
// "on 3", "every 3", ">= 3" or plain "every".
QString HitRuleText(HitRule rule, uint32_t count) {
  switch (rule) {
    case HitRule::kOnNth:
      return QStringLiteral("on %1").arg(count);
    case HitRule::kEachNth:
      return QStringLiteral("every %1").arg(count);
    case HitRule::kFromNth:
      return QStringLiteral(">= %1").arg(count);
    case HitRule::kEvery:
      break;
  }
  return QStringLiteral("every");
}

// Takes an optional word and an optional number. "every" alone or an empty text gives the default
// rule, while "on" or ">=" without a number is refused. "from 3" and ">= 3" mean the same, and a
// bare "3" is read as "on 3".
std::optional<ParsedHitRule> ParseHitRule(const QString& text) {
  static const QRegularExpression kRule(QStringLiteral("^\\s*(every|on|from|>=)?\\s*(\\d+)?\\s*$"),
                                        QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch match = kRule.match(text);
  if (!match.hasMatch()) return std::nullopt;
  const QString word = match.captured(1).toLower();
  if (match.captured(2).isEmpty()) {
    if (!word.isEmpty() && word != QLatin1String("every")) return std::nullopt;
    return ParsedHitRule{};
  }
  bool ok = false;
  const uint32_t count = match.captured(2).toUInt(&ok);
  // The pattern lets through any run of digits, so a number beyond 32 bits is caught here,
  // together with 0, which names no hit.
  if (!ok || count == 0) return std::nullopt;
  HitRule rule = HitRule::kOnNth;
  if (word == QLatin1String("every")) rule = HitRule::kEachNth;
  if (word == QLatin1String("from") || word == QLatin1String(">=")) rule = HitRule::kFromNth;
  return ParsedHitRule{rule, count};
}

// The two group rows must exist before the Rebuild at the end, which hangs its rows below them.
// They stay for the life of the tree, and Edited and RemoveSelected tell the two kinds of row
// apart by comparing parents with them.
BreakpointsPane::BreakpointsPane(RunDriver& driver, const ScriptPane& script, QWidget* parent)
    : QWidget(parent),
      driver_(driver),
      script_(script),
      list_(new QTreeWidget(this)),
      dataVariable_(new QLineEdit(this)),
      dataValue_(new QLineEdit(this)) {
  list_->setObjectName(QStringLiteral("breakpointList"));
  list_->setHeaderLabels(
      {tr("Where"), tr("Condition"), tr("Stops"), tr("Log message"), tr("Hits")});
  list_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  list_->setIndentation(12);
  list_->header()->setDefaultSectionSize(80);
  list_->header()->setSectionResizeMode(kWhere, QHeaderView::ResizeToContents);
  list_->header()->setStretchLastSection(true);
  lines_ = new QTreeWidgetItem(list_, {tr("Breakpoints")});
  data_ = new QTreeWidgetItem(list_, {tr("Data breakpoints")});
  // Enabled but neither selectable nor editable, so the headings do not behave like breakpoints.
  for (QTreeWidgetItem* group : {lines_, data_}) group->setFlags(Qt::ItemIsEnabled);
  connect(list_, &QTreeWidget::itemChanged, this, &BreakpointsPane::Edited);

  dataVariable_->setObjectName(QStringLiteral("dataVariable"));
  dataVariable_->setPlaceholderText(tr("@N"));
  dataValue_->setObjectName(QStringLiteral("dataValue"));
  dataValue_->setPlaceholderText(tr("any change"));
  auto* add = new QPushButton(tr("Add data breakpoint"), this);
  add->setObjectName(QStringLiteral("addDataBreakpoint"));
  auto* remove = new QPushButton(tr("Remove"), this);
  remove->setObjectName(QStringLiteral("removeBreakpoint"));
  connect(add, &QPushButton::clicked, this, &BreakpointsPane::AddTypedData);
  connect(dataValue_, &QLineEdit::returnPressed, this, &BreakpointsPane::AddTypedData);
  connect(dataVariable_, &QLineEdit::returnPressed, this, &BreakpointsPane::AddTypedData);
  connect(remove, &QPushButton::clicked, this, &BreakpointsPane::RemoveSelected);
  auto* bar = new FlowLayout;
  bar->addWidget(new QLabel(tr("Stop when"), this));
  bar->addWidget(dataVariable_);
  bar->addWidget(new QLabel(tr("becomes"), this));
  bar->addWidget(dataValue_);
  bar->addWidget(add);
  bar->addStretch();
  bar->addWidget(remove);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(list_, 1);
  layout->addLayout(bar);
  auto* hint =
      new QLabel(tr("Double-click a condition, a rule or a message to edit it. Right-click "
                    "a line of the script for a breakpoint on one statement."),
                 this);
  hint->setWordWrap(true);
  layout->addWidget(hint);
  Rebuild();
}

void BreakpointsPane::Rebuild() {
  // Each setText and setCheckState below emits itemChanged. Without this flag, Edited would take
  // the half-filled rows for input and write them back to the driver.
  filling_ = true;
  const Breakpoints& breakpoints = driver_.breakpoints();
  // Rows are filled in place while their number stays: an edit rebuilds from inside the edited
  // row's own itemChanged signal, and deleting that row there would leave the tree working on a
  // freed item once the signal returns.
  if (lines_->childCount() != static_cast<int>(breakpoints.all().size())) {
    qDeleteAll(lines_->takeChildren());
    for (size_t i = 0; i < breakpoints.all().size(); ++i) new QTreeWidgetItem(lines_);
  }
  if (data_->childCount() != static_cast<int>(breakpoints.data().size())) {
    qDeleteAll(data_->takeChildren());
    for (size_t i = 0; i < breakpoints.data().size(); ++i) new QTreeWidgetItem(data_);
  }
  for (size_t i = 0; i < breakpoints.all().size(); ++i) {
    const Breakpoint& breakpoint = breakpoints.all()[i];
    QTreeWidgetItem* row = lines_->child(static_cast<int>(i));
    row->setData(kWhere, kIndexRole, static_cast<qulonglong>(i));
    row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable |
                  Qt::ItemIsUserCheckable);
    QString where = tr("line %1").arg(breakpoint.line + 1);
    QString shown = script_.LineText(static_cast<int>(breakpoint.line));
    if (breakpoint.statement != Breakpoint::kWholeLine) {
      where += QStringLiteral(":%1").arg(script_.ColumnOf(breakpoint.statement) + 1);
      shown = script_.StatementText(breakpoint.statement);
    }
    row->setText(kWhere, where + QStringLiteral("  ") + shown);
    row->setCheckState(kWhere, breakpoint.enabled ? Qt::Checked : Qt::Unchecked);
    row->setText(kCondition, QString::fromStdString(breakpoint.condition));
    row->setText(kHitRule, HitRuleText(breakpoint.hitRule, breakpoint.hitCount));
    row->setText(kLogMessage, QString::fromStdString(breakpoint.logMessage));
  }
  for (size_t i = 0; i < breakpoints.data().size(); ++i) {
    const DataBreakpoint& watch = breakpoints.data()[i];
    QTreeWidgetItem* row = data_->child(static_cast<int>(i));
    row->setData(kWhere, kIndexRole, static_cast<qulonglong>(i));
    // Not editable, unlike the rows above: a data breakpoint can only be ticked on or off here.
    row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    row->setText(kWhere, watch.becomes
                             ? tr("@%1 becomes %2").arg(watch.variable).arg(*watch.becomes)
                             : tr("@%1 changes").arg(watch.variable));
    row->setCheckState(kWhere, watch.enabled ? Qt::Checked : Qt::Unchecked);
  }
  list_->expandAll();
  // Cleared before the call, because Refresh sets and clears the flag itself to fill in the hits.
  filling_ = false;
  Refresh();
}

// The cheap update, which touches the hit counts alone. If the number of entries has changed it
// hands over to Rebuild, which evens out the rows and calls back here. The counts then agree, so
// the two do not call each other endlessly.
void BreakpointsPane::Refresh() {
  const Breakpoints& breakpoints = driver_.breakpoints();
  if (lines_->childCount() != static_cast<int>(breakpoints.all().size()) ||
      data_->childCount() != static_cast<int>(breakpoints.data().size())) {
    Rebuild();
    return;
  }
  filling_ = true;
  for (int i = 0; i < lines_->childCount(); ++i) {
    lines_->child(i)->setText(kHits, QString::number(breakpoints.all()[i].hits));
  }
  filling_ = false;
}

QTreeWidgetItem* BreakpointsPane::BreakpointRow(size_t index) const {
  return static_cast<int>(index) < lines_->childCount() ? lines_->child(static_cast<int>(index))
                                                        : nullptr;
}

QTreeWidgetItem* BreakpointsPane::DataRow(size_t index) const {
  return static_cast<int>(index) < data_->childCount() ? data_->child(static_cast<int>(index))
                                                       : nullptr;
}

// Opens the condition of the first breakpoint on the line, counted from 0, and does nothing if
// there is none. The Refresh beforehand makes sure that a breakpoint just added already has its
// row.
void BreakpointsPane::EditLine(int line) {
  Refresh();
  const std::vector<Breakpoint>& all = driver_.breakpoints().all();
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].line != static_cast<uint32_t>(line)) continue;
    QTreeWidgetItem* row = BreakpointRow(i);
    list_->setCurrentItem(row, kCondition);
    list_->editItem(row, kCondition);
    return;
  }
}

// Runs for each change of a cell. It takes a copy of the entry, alters the one field of the
// column, and puts the copy back only once the text has been accepted, so a refused edit leaves
// the driver's entry untouched.
void BreakpointsPane::Edited(QTreeWidgetItem* item, int column) {
  if (filling_) return;
  Breakpoints& breakpoints = driver_.breakpoints();
  const size_t index = item->data(kWhere, kIndexRole).toULongLong();
  if (item->parent() == data_) {
    if (column != kWhere || index >= breakpoints.data().size()) return;
    // The only change a data breakpoint takes in place: on or off. Kept otherwise as it was.
    DataBreakpoint watch = breakpoints.data()[index];
    watch.enabled = item->checkState(kWhere) == Qt::Checked;
    // A full copy, since the loop below empties the driver's list before the entries are added
    // again.
    std::vector<DataBreakpoint> all = breakpoints.data();
    all[index] = watch;
    while (!breakpoints.data().empty()) breakpoints.RemoveData(0);
    for (const DataBreakpoint& each : all) breakpoints.AddData(each, driver_.player());
    Q_EMIT Changed();
    return;
  }
  // A group heading has no parent and is dropped here, as is a row whose index the driver's list
  // no longer covers.
  if (item->parent() != lines_ || index >= breakpoints.all().size()) return;
  Breakpoint breakpoint = breakpoints.all()[index];
  const QString text = item->text(column).trimmed();
  switch (column) {
    case kWhere:
      breakpoint.enabled = item->checkState(kWhere) == Qt::Checked;
      break;
    case kCondition: {
      const std::string error = ScriptTextError(driver_.player(), text.toStdString(), true);
      // An empty text is no error but the way to take a condition away, so the result of the check
      // does not count for it.
      if (!text.isEmpty() && !error.empty()) {
        Q_EMIT Refused(tr("\"%1\" is no condition: %2.").arg(text, QString::fromStdString(error)));
        // The driver still has the old condition, so this puts the old text back into the cell.
        Rebuild();
        return;
      }
      breakpoint.condition = text.toStdString();
      break;
    }
    case kHitRule: {
      const std::optional<ParsedHitRule> rule = ParseHitRule(text);
      if (!rule) {
        Q_EMIT Refused(tr("\"%1\" is no hit rule: write \"every\", \"on N\" (the Nth hit only) or "
                          "\"every N\".")
                           .arg(text));
        Rebuild();
        return;
      }
      breakpoint.hitRule = rule->rule;
      breakpoint.hitCount = rule->count;
      break;
    }
    case kLogMessage:
      // Read from the item anew and not from the trimmed text, so that spaces around a message are
      // kept.
      breakpoint.logMessage = item->text(column).toStdString();
      break;
    default:
      return;
  }
  breakpoints.Replace(index, breakpoint);
  // Also brings the cell into its standard form: a typed "5" turns into "on 5".
  Rebuild();
  Q_EMIT Changed();
}

void BreakpointsPane::AddData(int variable, std::optional<int16_t> becomes) {
  // A number out of range is dropped without a word here. AddTypedData tests the same range first,
  // so that it can tell the user.
  if (variable < 0 || variable >= kVariableCount) return;
  driver_.breakpoints().AddData(
      DataBreakpoint{.variable = static_cast<uint16_t>(variable), .becomes = becomes},
      driver_.player());
  Rebuild();
  Q_EMIT Changed();
}

bool BreakpointsPane::AddTypedData() {
  QString name = dataVariable_->text().trimmed();
  // The sign is optional, so "@12" and "12" name the same variable.
  if (name.startsWith(QLatin1Char('@'))) name.remove(0, 1);
  bool ok = false;
  const int variable = name.toInt(&ok);
  if (!ok || variable < 0 || variable >= kVariableCount) {
    Q_EMIT Refused(tr("\"%1\" is no variable: write @0 to @1023.").arg(dataVariable_->text()));
    return false;
  }
  std::optional<int16_t> becomes;
  const QString typed = dataValue_->text().trimmed();
  if (!typed.isEmpty()) {
    const int value = typed.toInt(&ok);
    // Accepts a 16-bit value written with or without a sign, hence the range from the lowest
    // signed to the highest unsigned one.
    if (!ok || value < -32768 || value > 65535) {
      Q_EMIT Refused(tr("\"%1\" is no value for @%2.").arg(typed).arg(variable));
      return false;
    }
    // Going through uint16_t keeps the 16 bits as they are: 65535 becomes -1 and 40000 becomes
    // -25536.
    becomes = static_cast<int16_t>(static_cast<uint16_t>(value));
  }
  AddData(variable, becomes);
  // Cleared only after success. A refused input returns earlier and stays in its field to be
  // corrected.
  dataVariable_->clear();
  dataValue_->clear();
  return true;
}

void BreakpointsPane::RemoveSelected() {
  QTreeWidgetItem* row = list_->currentItem();
  // No current row, or a group heading, leaves nothing to remove.
  if (row == nullptr || (row->parent() != lines_ && row->parent() != data_)) return;
  // Taken before the removal, because Rebuild then finds a different number of entries and deletes
  // the group's rows, this one among them.
  const size_t index = row->data(kWhere, kIndexRole).toULongLong();
  if (row->parent() == lines_) {
    driver_.breakpoints().Remove(index);
  } else {
    driver_.breakpoints().RemoveData(index);
  }
  Rebuild();
  Q_EMIT Changed();
}

}  // namespace rkora::app
