// The system's simple beep: the desktop's own.
#pragma once

#include <QtWidgets/QApplication>

#include "platform/platform.h"

namespace rkora::app {

class DesktopBeeper final : public Beeper {
 public:
  void Beep() override { QApplication::beep(); }
};

}  // namespace rkora::app
