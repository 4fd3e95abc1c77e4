// The notice the main window shows after a load that needed repairs: a small panel over the top
// of the picture that lists the load report and goes away with its close button. It never takes
// the keyboard or blocks the run; the next load replaces or removes it. The same panel carries
// the window's short messages (a screenshot saved, settings that could not be written), which go
// away by themselves after a few seconds.
#pragma once

#include <QtCore/QTimer>
#include <QtWidgets/QFrame>

#include "player/load_report.h"

class QLabel;
class QToolButton;

namespace rkora::app {

class LoadNotice final : public QFrame {
  Q_OBJECT

 public:
  explicit LoadNotice(QWidget* parent);

  // Shows what the load of `fileName` repaired; hides the notice when the report is empty.
  void ShowReport(const LoadReport& report, const QString& fileName);
  // A short message, gone after kMessageMs unless something replaces it first.
  void ShowMessage(const QString& text);
  static constexpr int kMessageMs = 5000;
  // The close button's action.
  void Dismiss();

  QString text() const;
  QToolButton* closeButton() const { return close_; }

 private:
  void Place();

  QLabel* label_;
  QToolButton* close_;
  QTimer expiry_;  // a message's time is up
};

}  // namespace rkora::app
