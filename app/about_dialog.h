// The "ABOUT" box: name, version and a few words about the program.
#pragma once

#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>

namespace rkora::app {

inline constexpr char kVersionString[] = "0.2";
inline constexpr int kBuildNumber = 21;

class AboutDialog final : public QDialog {
  Q_OBJECT

 public:
  explicit AboutDialog(QWidget* owner);

  // The version line, as formatted when the dialog was set up.
  QString versionText() const { return version_->text(); }

 private:
  QLabel* version_;
};

}  // namespace rkora::app
