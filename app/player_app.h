// The application object: sets the desktop up, then creates and shows the main window.
#pragma once

#include <QtCore/QSocketNotifier>
#include <QtWidgets/QApplication>
#include <memory>
#include <string>
#include <vector>

namespace rkora::app {

class MainFrame;

// What Qt must know before the application object exists: window pixels map to a whole number of
// device pixels (a scale of 1.5 is taken as 2), so frames stay sharp on high-DPI screens.
void PrepareDesktopScaling();

namespace detail {
// Runs before QApplication is built: what Qt must know before it starts.
struct EarlySetup {
  explicit EarlySetup(const char* program);
  // Qt is given the program name only: the command line belongs to the scenario, so a script's
  // switch such as "-reverse" or "-style" is never taken as one of Qt's own options.
  int argc = 1;
  char* argv[2] = {nullptr, nullptr};
  std::string programName;
};
}  // namespace detail

class PlayerApp final : private detail::EarlySetup, public QApplication {
 public:
  PlayerApp(const char* programName, std::vector<std::string> arguments);
  ~PlayerApp() override;

  // The initialisation: set the dialog colours, create the main window, seed its player's random
  // generator, show the window, play the command line's file. True when the event loop may start.
  bool InitInstance();

  MainFrame* mainFrame() const { return frame_.get(); }

  // Light grey with black text, for every dialog of the program.
  static QPalette DialogPalette();

 private:
  // SIGTERM, SIGINT and SIGHUP (a logout, a kill, Ctrl+C in the terminal) close the main window
  // as its close box does, so that what it writes at close is written, and the program ends.
  void WatchTerminationSignals();
  void Terminate();

  std::vector<std::string> arguments_;
  QSocketNotifier* signalNotifier_ = nullptr;
  std::unique_ptr<MainFrame> frame_;
};

}  // namespace rkora::app
