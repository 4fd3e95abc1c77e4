// rkora: plays an animation scenario (.rks) in a window.
//
//   rkora [scenario.rks [/switch | -switch ...]]
//   rkora --help | --version
#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/player_app.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  const char* program = argc > 0 ? argv[0] : "rkora";
  if (auto status = rkora::app::AnswerInformationRequest(arguments, program, stdout)) {
    return *status;
  }
  rkora::app::PlayerApp app(program, std::move(arguments));
  if (!app.InitInstance()) return 1;
  return app.exec();
}
