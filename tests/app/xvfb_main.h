// The main() of the tests that need a real X server: the program runs itself again under
// `xvfb-run -a` when it is not already there, so ctest needs no display of its own.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/player_app.h"

namespace rkora::app::test {

// Starts `program` (a window manager) on the display; its process id, or -1 when it cannot run.
inline pid_t StartWindowManager(const char* program) {
  const pid_t pid = fork();
  if (pid == 0) {
    execlp(program, program, static_cast<char*>(nullptr));
    _exit(127);
  }
  // Time to take over the screen; a manager that is not installed has ended by then.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, WNOHANG) != 0) return -1;
  return pid;
}

// `dpi` is the desktop's resolution (96 is scale 1); `screen` is Xvfb's screen, such as
// "1024x768x24"; `firstDisplay` the display number looked at first, different for every test
// program so that those running side by side do not race for the same one. With
// `windowManager`, that program frames the windows, and RKORA_WINDOW_MANAGER says whether it runs
// ("1") or could not be started ("0").
inline int RunUnderXvfb(int argc, char** argv, const char* dpi, const char* screen,
                        const char* firstDisplay, const char* windowManager = nullptr) {
  bool listing = false;
  for (int i = 1; i < argc; ++i) listing |= std::strncmp(argv[i], "--gtest_list", 12) == 0;
  if (!listing && std::getenv("RKORA_UNDER_XVFB") == nullptr) {
    setenv("RKORA_UNDER_XVFB", "1", 1);
    std::string screenOption = std::string("-screen 0 ") + screen;
    std::string number = firstDisplay;
    std::vector<char*> command;
    static char xvfb[] = "xvfb-run", automatic[] = "-a", first[] = "-n", server[] = "-s";
    command.insert(command.end(),
                   {xvfb, automatic, first, number.data(), server, screenOption.data()});
    command.insert(command.end(), argv, argv + argc);
    command.push_back(nullptr);
    execvp(xvfb, command.data());
    std::perror("xvfb-run");
    return 1;
  }
  pid_t manager = -1;
  if (!listing && windowManager != nullptr) {
    manager = StartWindowManager(windowManager);
    setenv("RKORA_WINDOW_MANAGER", manager > 0 ? "1" : "0", 1);
  }
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  // The desktop's logical resolution, as its Xft.dpi setting would give it.
  setenv("QT_FONT_DPI", dpi, 1);
  PrepareDesktopScaling();
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  if (manager > 0) {
    kill(manager, SIGTERM);
    waitpid(manager, nullptr, 0);
  }
  return result;
}

}  // namespace rkora::app::test
