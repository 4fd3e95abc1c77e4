// The help window: the player's manual, carried inside the program as HTML.
#pragma once

#include <QtWidgets/QTextBrowser>

namespace rkora::app {

class HelpWindow final : public QTextBrowser {
  Q_OBJECT

 public:
  // A top-level window of its own; `owner` only ties its lifetime to the main window.
  explicit HelpWindow(QWidget* owner);

  // Opens the manual at its contents page.
  void ShowContents();
};

}  // namespace rkora::app
