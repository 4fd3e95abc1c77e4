/*
 * Builds the modal box that names the program, shows its version and describes it in a few centred
 * lines above an OK button. The constructor does all the work, adding the widgets to one vertical
 * layout in the order they are read from top to bottom. The version label is kept as a member
 * because versionText() reads the text back from it.
 */
#include "app/about_dialog.h"

#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <cstdio>

namespace rkora::app {

namespace {

QLabel* CentredLine(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setAlignment(Qt::AlignHCenter);
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

AboutDialog::AboutDialog(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QStringLiteral("About R-WinKORA"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(CentredLine(QStringLiteral("R-WinKORA"), this));

  // The template's placeholder, replaced as the dialog is set up.
  version_ = CentredLine(QStringLiteral("Version 0.0(Build 100)"), this);
  version_->setObjectName(QStringLiteral("version"));
  char text[64];
  // "0.2" and 21 give "Version 0.2(Build 21)", 21 characters. Should the constants grow, snprintf
  // cuts the text at 63 characters and still ends it with a zero.
  std::snprintf(text, sizeof text, "Version %s(Build %d)", kVersionString, kBuildNumber);
  version_->setText(QString::fromLatin1(text));
  layout->addWidget(version_);

  layout->addSpacing(6);
  for (const char* line :
       {"A player for animation scenarios (.rks):", "pictures, palettes and sounds",
        "driven by a small script language.", "Open a scenario from the File menu",
        "or drop it on the window; ESC stops it."}) {
    layout->addWidget(CentredLine(QString::fromLatin1(line), this));
  }
  layout->addSpacing(6);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  buttons->setCenterButtons(true);
  QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
  ok->setDefault(true);
  ok->setFocus();
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
  // Ties the dialog to its layout's size hint, so the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace rkora::app
