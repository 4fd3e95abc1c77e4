// The loaders' message boxes: modal error boxes owned by the main window.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <string_view>

#include "platform/platform.h"

namespace rkora::app {

class ErrorBoxes final : public MessageBoxes {
 public:
  explicit ErrorBoxes(QWidget* owner) : owner_(owner) {}
  // Error icon, the text, one OK button; returns when the user closes it.
  void ShowError(std::string_view text, std::string_view caption) override;

 private:
  QPointer<QWidget> owner_;
};

}  // namespace rkora::app
