// rkora: plays an animation scenario (.rks) in a window.
//
//   rkora [scenario.rks [/switch | -switch ...]]
#include <string>
#include <vector>

#include "app/player_app.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  rkora::app::PlayerApp app(argc > 0 ? argv[0] : "rkora", std::move(arguments));
  if (!app.InitInstance()) return 1;
  return app.exec();
}
