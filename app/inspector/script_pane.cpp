/*
 * Shows the loaded script line by line and translates between byte positions in it and the lines
 * and columns on screen. Reload takes the text from the player and the line starts from the
 * driver's breakpoints, decodes each line and fills the label list; Follow calls it only when the
 * driver's load count has changed. Two byte arrays of equal length are used side by side: the
 * player's text for finding labels and statement ends, and the source for what is displayed, so
 * one position fits both. After a load, Follow must run before the stored pointers are read again.
 */
#include "app/inspector/script_pane.h"

#include <QtCore/QSet>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QVBoxLayout>
#include <optional>
#include <string>
#include <string_view>

#include "player/script/scan_cache.h"

namespace rkora::app {
namespace {

// The view copies nothing and is good only as long as the bytes it points to.
std::string_view ScriptBytes(const uint8_t* bytes, size_t length) {
  return std::string_view(reinterpret_cast<const char*>(bytes), length);
}

}  // namespace

ScriptPane::ScriptPane(RunDriver& driver, QWidget* parent)
    : QWidget(parent),
      driver_(driver),
      editor_(new ScriptEditor(
          [this](int line) {
            return line >= 0 && driver_.breakpoints().IsSet(static_cast<uint32_t>(line));
          },
          this)),
      labels_(new QListWidget(this)) {
  editor_->setObjectName(QStringLiteral("scriptText"));
  labels_->setObjectName(QStringLiteral("labels"));
  auto* labelColumn = new QWidget(this);
  auto* column = new QVBoxLayout(labelColumn);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(new QLabel(tr("Labels"), labelColumn));
  column->addWidget(labels_);
  auto* split = new QSplitter(Qt::Horizontal, this);
  split->addWidget(editor_);
  split->addWidget(labelColumn);
  split->setStretchFactor(0, 5);
  split->setStretchFactor(1, 1);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(split);
  connect(editor_, &ScriptEditor::BreakpointClicked, this, &ScriptPane::ToggleBreakpoint);
  connect(labels_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    editor_->ScrollToLine(item->data(Qt::UserRole).toInt());
  });
  // Connected beside itemActivated so that a single click goes to the label as well as the Enter
  // key; a repeated scroll to the same line does no harm.
  connect(labels_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    editor_->ScrollToLine(item->data(Qt::UserRole).toInt());
  });
  // shownLoad_ starts at UINT64_MAX, a count no driver reaches, so this first call fills the pane.
  Follow();
}

void ScriptPane::Follow() {
  if (driver_.loads() == shownLoad_) return;
  Reload();
}

void ScriptPane::Reload() {
  const Player& player = driver_.player();
  shownLoad_ = driver_.loads();
  shownText_ = player.text();
  // Without a script the length is 0, whatever text() returns.
  shownLength_ = player.HasScript() ? player.scriptLength : 0;
  // The text as the file holds it, with its comments, where the loader kept it.
  shownSource_ = player.scriptSource.size() == shownLength_ && shownLength_ != 0
                     ? player.scriptSource.data()
                     : shownText_;
  const uint8_t* shown = shownSource_;
  const Breakpoints& lines = driver_.breakpoints();
  lines_.clear();
  decoded_.clear();
  for (uint32_t line = 0; line < lines.lineCount(); ++line) {
    const uint32_t start = lines.LineStart(line);
    // The last line has no next start and ends with the script. For a line "abc" with CR and LF
    // from 10, the next start is 15; end goes back to 13 and three bytes are shown.
    uint32_t end = line + 1 < lines.lineCount() ? lines.LineStart(line + 1) : shownLength_;
    // The line end is not shown.
    while (end > start && (shown[end - 1] == '\n' || shown[end - 1] == '\r')) --end;
    const std::string_view bytes = ScriptBytes(shown + start, end - start);
    const std::optional<std::string> decoded = codePage_.Decode(bytes);
    // ColumnOf needs to know how the line was shown: decoded lines are counted in characters, the
    // others in bytes.
    decoded_.push_back(decoded.has_value());
    lines_.push_back(QString::fromStdString(decoded ? *decoded : codePage_.Display(bytes)));
  }
  editor_->SetLines(lines_);
  labels_->clear();
  if (shownText_ != nullptr) {
    QSet<int32_t> seen;
    // Labels are looked for in the player's text, while the line shown comes from the source.
    for (const LabelMark& mark : ListLabels(shownText_, shownLength_)) {
      const int32_t label = mark.value;
      const int line = LineOf(mark.end);
      // A label met again is one no jump reaches: it is listed, marked.
      const bool first = !seen.contains(label);
      seen.insert(label);
      auto* item = new QListWidgetItem(
          QStringLiteral("#%1   line %2%3").arg(label).arg(line + 1).arg(first ? "" : "  (again)"));
      item->setData(Qt::UserRole, line);
      labels_->addItem(item);
    }
  }
}

void ScriptPane::ToggleBreakpoint(int line) {
  Breakpoints& breakpoints = driver_.breakpoints();
  const uint32_t at = static_cast<uint32_t>(line);
  // The driver's breakpoints are the only record of what is set; the repainted margin asks them
  // again.
  breakpoints.Set(at, !breakpoints.IsSet(at));
  editor_->margin()->update();
}

int ScriptPane::LineOf(uint32_t pos) const {
  return static_cast<int>(driver_.breakpoints().LineOf(pos));
}

int ScriptPane::ColumnOf(uint32_t pos) const {
  if (shownText_ == nullptr) return 0;
  const int line = LineOf(pos);
  const uint32_t start = driver_.breakpoints().LineStart(static_cast<uint32_t>(line));
  // A position past the end counts as the end, so the prefix below never reads beyond the script.
  pos = qMin(pos, shownLength_);
  // Characters, not bytes, on a line shown decoded; a prefix that does not decode ends inside a
  // character, and then the bytes count.
  if (decoded_.value(line)) {
    // The column is the length of the decoded text before the position: with a line start of 100
    // and a position of 104 after two double-byte characters, it is 2 and not 4.
    const std::optional<std::string> prefix =
        codePage_.Decode(ScriptBytes(shownSource_ + start, pos - start));
    if (prefix) return static_cast<int>(QString::fromStdString(*prefix).size());
  }
  return static_cast<int>(pos - start);
}

QString ScriptPane::LineText(int line) const {
  // value() gives an empty string for a line outside the script.
  return lines_.value(line).trimmed();
}

QString ScriptPane::StatementText(uint32_t pos) const {
  if (shownText_ == nullptr || pos >= shownLength_) return QString();
  uint32_t end = pos;
  while (end < shownLength_ && shownText_[end] > ' ') ++end;
  // The end was found in the player's text, but the bytes come from the source, as in the editor.
  const std::string_view bytes = ScriptBytes(shownSource_ + pos, end - pos);
  const std::optional<std::string> decoded = codePage_.Decode(bytes);
  return QString::fromStdString(decoded ? *decoded : codePage_.Display(bytes));
}

void ScriptPane::ShowCursor() {
  Follow();
  const Player& player = driver_.player();
  if (shownText_ == nullptr || player.cursor >= shownLength_) {
    // No script, or a cursor at or past its end: the old highlight is taken away.
    editor_->ShowStatement(-1, 0, 0);
    return;
  }
  const uint32_t start = player.cursor;
  uint32_t end = start;
  while (end < shownLength_) {
    const uint8_t c = shownText_[end];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') break;
    ++end;
  }
  const int column = ColumnOf(start);
  const int line = LineOf(start);
  // A statement from column 4 to column 11 gets a length of 7. If the end falls on another line,
  // or the cursor stands on a blank so that both columns are equal, one character is highlighted
  // and the cursor stays visible.
  const int endColumn = LineOf(end) == line ? ColumnOf(end) : column + 1;
  editor_->ShowStatement(line, column, qMax(1, endColumn - column));
}

}  // namespace rkora::app
