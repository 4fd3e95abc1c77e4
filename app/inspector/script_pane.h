// The Script pane: the loaded script's text by lines with its breakpoints, the statement at the
// cursor, and the list of labels to go to.
#pragma once

#include <QtWidgets/QListWidget>
#include <QtWidgets/QWidget>
#include <cstdint>

#include "app/inspector/script_editor.h"
#include "driver/run_driver.h"
#include "text/code_page_932.h"

namespace rkora::app {

class ScriptPane final : public QWidget {
  Q_OBJECT

 public:
  ScriptPane(RunDriver& driver, QWidget* parent);

  // Shows the player's script anew after a load.
  void Follow();
  // Highlights the statement at the cursor (from its first byte to the next blank).
  void ShowCursor();

  ScriptEditor* editor() const { return editor_; }
  QListWidget* labels() const { return labels_; }
  // The script line and the display column of a script position.
  int LineOf(uint32_t pos) const;
  int ColumnOf(uint32_t pos) const;
  // The statement that starts at `pos`, up to the next blank, as shown.
  QString StatementText(uint32_t pos) const;
  // The text shown for a script position's line (for the other panes).
  QString LineText(int line) const;

 private:
  void Reload();
  void ToggleBreakpoint(int line);

  RunDriver& driver_;
  text::CodePage932Decoder codePage_;
  ScriptEditor* editor_;
  QListWidget* labels_;
  uint64_t shownLoad_ = UINT64_MAX;     // the load whose script is shown
  const uint8_t* shownText_ = nullptr;  // the Player's text (its comments blanked)
  uint32_t shownLength_ = 0;
  const uint8_t* shownSource_ = nullptr;  // the bytes shown: the text with its comments
  QStringList lines_;
  QList<bool> decoded_;  // per line: shown decoded from code page 932 (else byte for byte)
};

}  // namespace rkora::app
