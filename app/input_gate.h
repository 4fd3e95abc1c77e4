// The application-wide event filter between the desktop and a run.
//
// It feeds the key table from the main window's key events (every key counts as up once the
// window loses the keyboard), and while a run holds the user interface it lets only the
// keyboard, painting and the window's close request through.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "app/key_table.h"

namespace rkora::app {

class InputGate final : public QObject {
  Q_OBJECT

 public:
  // Installs itself on the application; `window` is the main window whose keys the scripts see.
  InputGate(KeyTable& keys, QWidget* window);
  ~InputGate() override;

  // While held, key events are recorded and then dropped (so no shortcut or menu key runs a
  // command), and mouse, drag-and-drop and context-menu input is dropped. Everything else, the
  // paint cycle and the close box above all, goes on as usual.
  void SetHolding(bool holding) { holding_ = holding; }
  bool holding() const { return holding_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool IsMainWindow(QObject* watched) const;

  KeyTable& keys_;
  QPointer<QWidget> window_;
  bool holding_ = false;
};

}  // namespace rkora::app
