// The Script pane: the loaded script's text by lines with its breakpoints, the statement at the
// cursor, and the list of labels to go to; a find bar (Ctrl+F, F3 and Shift+F3 for the next and
// the one before) and a label to go to (Ctrl+G).
#pragma once

#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QWidget>
#include <cstdint>
#include <optional>

#include "app/debugger/script_editor.h"
#include "driver/run_driver.h"
#include "text/code_page_932.h"

namespace rkora::app {

class ScriptPane final : public QWidget {
  Q_OBJECT

 public:
  ScriptPane(RunDriver& driver, QWidget* parent);

  // Shows the player's script anew after a load.
  void Follow();
  // Highlights the statement at the cursor (from its first byte to the next blank); the view
  // follows it unless a find or a label moved it since the last stop.
  void ShowCursor();
  // A stop: the view follows the run's cursor again.
  void FollowCursorAgain() { followCursor_ = true; }

  // The next place (or with `backwards`, the one before) that holds `text`, from the text cursor
  // and round the end; false when the script holds it nowhere.
  bool Find(const QString& text, bool backwards = false);
  // The line of label #`label` (its first one) brought into view; false when there is none.
  bool GoToLabel(int32_t label);
  // The first byte of the statement shown at `column` of `line` (the one the column lies in, or
  // the next one on the line after blanks); nullopt when the line holds none there.
  std::optional<uint32_t> StatementAt(int line, int column) const;
  // The script's bytes as the file holds them (comments and all).
  bool ExportScript(const QString& path);
  QLineEdit* findBox() const { return find_; }
  QLineEdit* labelBox() const { return label_; }

  ScriptEditor* editor() const { return editor_; }
  QListWidget* labels() const { return labels_; }
  // The script line and the display column of a script position.
  int LineOf(uint32_t pos) const;
  int ColumnOf(uint32_t pos) const;
  // The statement that starts at `pos`, up to the next blank, as shown.
  QString StatementText(uint32_t pos) const;
  // The text shown for a script position's line (for the other panes).
  QString LineText(int line) const;

 Q_SIGNALS:
  // The breakpoints changed here (a click on the margin, a statement's breakpoint).
  void BreakpointsChanged();
  // The breakpoint of `line` is to be edited (one is set first when it has none).
  void EditBreakpointAsked(int line);
  // A find or a label that came to nothing, or where an export went.
  void Refused(const QString& why);

 private:
  void Reload();
  void ToggleBreakpoint(int line);
  void AddStatementBreakpoint(int line, int column);

  RunDriver& driver_;
  text::CodePage932Decoder codePage_;
  ScriptEditor* editor_;
  QListWidget* labels_;
  QLineEdit* find_;
  QLineEdit* label_;
  bool followCursor_ = true;
  uint64_t shownLoad_ = UINT64_MAX;     // the load whose script is shown
  const uint8_t* shownText_ = nullptr;  // the Player's text (its comments blanked)
  uint32_t shownLength_ = 0;
  const uint8_t* shownSource_ = nullptr;  // the bytes shown: the text with its comments
  QStringList lines_;
  QList<bool> decoded_;  // per line: shown decoded from code page 932 (else byte for byte)
};

}  // namespace rkora::app
