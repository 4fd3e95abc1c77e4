/*
 * Finds script variables by value and narrows the list down as the run goes on. Search scans all
 * the variables, Refine goes through only those still in found_, and both finish in Keep, which
 * stores the result, takes a snapshot of the variables and rebuilds the list. The snapshot is what
 * the next Changed or Unchanged compares with, so each step measures from the one before it.
 * Refresh rewrites the values shown and leaves the result and the snapshot alone.
 */
#include "app/debugger/value_search.h"

#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "app/debugger/flow_layout.h"

namespace rkora::app {

namespace {

// A list longer than this is only counted: a search for 0 finds most of the 1024.
constexpr int kListedAtMost = 1024;
// Each item carries its variable's number here, so its text never has to be parsed back.
constexpr int kVariableRole = Qt::UserRole;

}  // namespace

ValueSearch::ValueSearch(RunDriver& driver, QWidget* parent)
    : QWidget(parent),
      driver_(driver),
      value_(new QLineEdit(this)),
      results_(new QListWidget(this)),
      summary_(new QLabel(this)) {
  value_->setObjectName(QStringLiteral("searchValue"));
  value_->setPlaceholderText(tr("value"));
  results_->setObjectName(QStringLiteral("searchResults"));
  summary_->setObjectName(QStringLiteral("searchSummary"));
  const auto button = [this](const QString& text, const QString& name, const QString& tip) {
    auto* made = new QPushButton(text, this);
    made->setObjectName(name);
    made->setToolTip(tip);
    return made;
  };
  QPushButton* search =
      button(tr("Search"), QStringLiteral("search"), tr("List every variable equal to the value"));
  QPushButton* equal = button(tr("Still equal"), QStringLiteral("refineEqual"),
                              tr("Keep those of the list equal to the value now"));
  QPushButton* changed = button(tr("Changed"), QStringLiteral("refineChanged"),
                                tr("Keep those of the list that changed since the last search"));
  QPushButton* unchanged =
      button(tr("Unchanged"), QStringLiteral("refineUnchanged"),
             tr("Keep those of the list that did not change since the last search"));
  connect(search, &QPushButton::clicked, this, &ValueSearch::Search);
  // Enter in the box begins a new search over all variables; it does not refine the list.
  connect(value_, &QLineEdit::returnPressed, this, &ValueSearch::Search);
  connect(equal, &QPushButton::clicked, this, [this] { Refine(Refinement::kEqual); });
  connect(changed, &QPushButton::clicked, this, [this] { Refine(Refinement::kChanged); });
  connect(unchanged, &QPushButton::clicked, this, [this] { Refine(Refinement::kUnchanged); });
  connect(results_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    Q_EMIT DataBreakpointAsked(item->data(kVariableRole).toInt());
  });
  results_->setToolTip(tr("Double-click a variable to stop when it changes"));

  auto* bar = new FlowLayout;
  bar->addWidget(value_, 1);
  for (QPushButton* each : {search, equal, changed, unchanged}) bar->addWidget(each);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(bar);
  layout->addWidget(summary_);
  layout->addWidget(results_, 1);
}

// Writes `*value` only on success; on failure it emits Refused and the caller must stop.
bool ValueSearch::TypedValue(int16_t* value) {
  bool ok = false;
  const int typed = value_->text().trimmed().toInt(&ok);
  // Numbers above 32767 are taken as the same 16 bits of a signed variable: 65535 looks for -1,
  // and 40000 for -25536.
  if (!ok || typed < -32768 || typed > 65535) {
    Q_EMIT Refused(tr("\"%1\" is no value to search for (a whole number from -32768 to 32767).")
                       .arg(value_->text().trimmed()));
    return false;
  }
  *value = static_cast<int16_t>(static_cast<uint16_t>(typed));
  return true;
}

bool ValueSearch::Search() {
  int16_t value = 0;
  if (!TypedValue(&value)) return false;
  std::vector<int> found;
  const std::array<int16_t, kVariableCount>& now = driver_.player().variables;
  for (int i = 0; i < kVariableCount; ++i) {
    if (now[i] == value) found.push_back(i);
  }
  // Set only once a valid value was searched for, even if nothing matched: refining an empty
  // result then keeps it empty instead of searching anew.
  searched_ = true;
  Keep(std::move(found));
  return true;
}

bool ValueSearch::Refine(Refinement how) {
  // With no earlier search there is neither a list nor a snapshot, so any refinement, Changed and
  // Unchanged included, becomes a search for the typed value.
  if (!searched_) return Search();
  int16_t value = 0;
  // Only Still equal reads the box, so the other two work whatever is typed there.
  if (how == Refinement::kEqual && !TypedValue(&value)) return false;
  const std::array<int16_t, kVariableCount>& now = driver_.player().variables;
  std::vector<int> kept;
  for (const int i : found_) {
    // Say a variable was 3 at the search and is 4 now: Changed keeps it and the snapshot becomes
    // 4. If it is still 4 at the next Changed, it is dropped.
    const bool changed = now[i] != atSearch_[i];
    if ((how == Refinement::kEqual && now[i] == value) ||
        (how == Refinement::kChanged && changed) || (how == Refinement::kUnchanged && !changed)) {
      kept.push_back(i);
    }
  }
  Keep(std::move(kept));
  return true;
}

// Callers must have finished comparing with atSearch_ before they come here, since it is
// overwritten.
void ValueSearch::Keep(std::vector<int> found) {
  found_ = std::move(found);
  // All variables are copied, not just those found, so the index of a variable is also its index
  // in the snapshot.
  atSearch_ = driver_.player().variables;
  summary_->setText(found_.size() == 1 ? tr("1 variable") : tr("%1 variables").arg(found_.size()));
  results_->clear();
  for (size_t i = 0; i < found_.size() && i < kListedAtMost; ++i) {
    auto* item = new QListWidgetItem(results_);
    item->setData(kVariableRole, found_[i]);
  }
  // The items made above have a number but no text yet; this fills it in.
  Refresh();
}

// A variable that no longer matches stays listed with its new value until the next search or
// refinement.
void ValueSearch::Refresh() {
  const std::array<int16_t, kVariableCount>& now = driver_.player().variables;
  for (int row = 0; row < results_->count(); ++row) {
    QListWidgetItem* item = results_->item(row);
    const int variable = item->data(kVariableRole).toInt();
    item->setText(QStringLiteral("@%1 = %2").arg(variable).arg(now[variable]));
  }
}

}  // namespace rkora::app
