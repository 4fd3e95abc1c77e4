/*
 * Filters the application's events: it records the main window's keys in the key table and, while
 * holding, swallows user input before its target sees it. Returning true drops an event, false
 * passes it on. Keys are recorded before the holding check, so a run can read them while the
 * desktop gets none.
 */
#include "app/input_gate.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>

namespace rkora::app {

namespace {

bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
      return true;
    // Paint, timer and close events land here and pass even while holding. Key events are missing
    // from the list because the filter handles them in cases of their own.
    default:
      return false;
  }
}

}  // namespace

InputGate::InputGate(KeyTable& keys, QWidget* window) : keys_(keys), window_(window) {
  qApp->installEventFilter(this);
}

InputGate::~InputGate() {
  // The application object may already be gone when the gate is destroyed.
  if (qApp != nullptr) qApp->removeEventFilter(this);
}

bool InputGate::IsMainWindow(QObject* watched) const {
  if (window_ == nullptr) return false;
  // A key event can reach the native window first and then a widget inside it, so both count. A
  // dialog is its own window() and does not match.
  if (auto* widget = qobject_cast<QWidget*>(watched)) return widget->window() == window_;
  if (auto* handle = qobject_cast<QWindow*>(watched)) return handle == window_->windowHandle();
  return false;
}

bool InputGate::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    // A key that a shortcut takes (F1) is announced by ShortcutOverride and never arrives as a
    // key press, so both count as the key going down.
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      if (IsMainWindow(watched)) keys_.Press(key->key(), key->modifiers(), key->nativeScanCode());
      // Accepting a ShortcutOverride tells Qt not to run the shortcut; the key may then come as a
      // KeyPress, which is dropped here too.
      if (holding_) {
        event->accept();
        return true;
      }
      return false;
    }
    case QEvent::KeyRelease: {
      auto* key = static_cast<QKeyEvent*>(event);
      // Auto-repeat sends release and press pairs while the key stays down.
      if (IsMainWindow(watched) && !key->isAutoRepeat()) {
        keys_.Release(key->key(), key->modifiers(), key->nativeScanCode());
      }
      return holding_;
    }
    case QEvent::WindowDeactivate:
    case QEvent::Hide:
      // Child widgets send Hide as well; only the main window's own event may clear the keys.
      if (watched == window_) keys_.ReleaseAll();
      return false;
    case QEvent::ApplicationDeactivate:
      keys_.ReleaseAll();
      return false;
    case QEvent::ApplicationStateChange:
      if (QGuiApplication::applicationState() != Qt::ApplicationActive) keys_.ReleaseAll();
      return false;
    default:
      return holding_ && IsUserInput(event->type());
  }
}

}  // namespace rkora::app
