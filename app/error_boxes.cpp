#include "app/error_boxes.h"

#include <QtWidgets/QMessageBox>

namespace rkora::app {

namespace {

// The loaders' texts are 8-bit; anything outside ASCII is shown as Latin-1 rather than dropped.
QString FromBytes(std::string_view text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

void ErrorBoxes::ShowError(std::string_view text, std::string_view caption) {
  QMessageBox box(QMessageBox::Critical, FromBytes(caption), FromBytes(text), QMessageBox::Ok,
                  owner_.data());
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace rkora::app
