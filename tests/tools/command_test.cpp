// The rks command line: help, exit status and error messages of pack, extract and render.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/scenario_writer.h"
#include "tests/tools/tool_fixtures.h"

namespace rks {
namespace {

struct Outcome {
  int status;
  std::string out, err;
};

Outcome RunRks(const test::ScratchFolder& dir, const std::string& arguments) {
  const std::string out = dir / "stdout.txt", err = dir / "stderr.txt";
  const std::string command =
      std::string(RKS_BINARY) + " " + arguments + " >" + out + " 2>" + err + " </dev/null";
  const int raw = std::system(command.c_str());
  auto slurp = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
}

TEST(CommandTest, HelpListsTheCommandsAndEachHasItsOwn) {
  test::ScratchFolder dir;
  const Outcome top = RunRks(dir, "--help");
  EXPECT_EQ(top.status, 0);
  for (const char* line : {"render", "Run a scenario on a virtual clock and write what it shows",
                           "extract", "Write a scenario's script, palettes, pictures", "pack",
                           "Build a scenario from a JSON manifest", "gallery",
                           "Write a static web site of a folder's scenarios"}) {
    EXPECT_NE(top.out.find(line), std::string::npos) << line << "\n" << top.out;
  }
  for (const char* command : {"render", "extract", "pack", "gallery"}) {
    const Outcome help = RunRks(dir, std::string(command) + " --help");
    EXPECT_EQ(help.status, 0) << command;
    EXPECT_NE(help.out.find("--output"), std::string::npos) << command << "\n" << help.out;
  }
}

TEST(CommandTest, ExitStatusSaysWhatWentWrong) {
  test::ScratchFolder dir;
  test::WriteText(dir / "not.rks", "RKX and more");
  test::WriteText(dir / "bad.json", "{\"script\": 3}");
  const rkora::test::Bytes good = rkora::test::Scenario(rkora::test::Script({}, "\\")).Build();
  test::WriteText(dir / "good.rks", std::string(good.begin(), good.end()));
  struct Case {
    std::string arguments;
    int status;
    std::string message;  // part of stderr
  };
  const std::vector<Case> cases = {
      {"pack", 2, "MANIFEST is required"},
      {"gallery " + (dir / "missing") + " -o " + (dir / "site"), 2,
       dir / "missing" + ": not a folder"},
      {"gallery " + dir.path().string() + " -o " + (dir / "site") + " --player " + (dir / "none"),
       2, "no browser player there"},
      {"pack " + (dir / "bad.json"), 2, "--output is required"},
      {"pack " + (dir / "bad.json") + " -o " + (dir / "x.rks"), 1,
       dir / "bad.json" + ": script: expected a non-empty string"},
      {"pack " + (dir / "missing.json") + " -o " + (dir / "x.rks"), 1,
       dir / "missing.json" + ": cannot open the manifest"},
      {"extract " + (dir / "not.rks"), 2, "--output is required"},
      {"extract " + (dir / "not.rks") + " -o " + (dir / "x"), 1,
       dir / "not.rks" + ": This is not RKS file."},
      {"extract " + (dir / "good.rks") + " -o " + (dir / "x") + " --palette 3", 2,
       "there is no palette 3"},
      {"render " + (dir / "good.rks") + " -o " + (dir / "out.avi"), 2, "unknown kind of output"},
      {"render " + (dir / "good.rks") + " -o " + (dir / "out.mp4") + " --keys 10+nokey", 2,
       "unknown key"},
      {"render " + (dir / "good.rks") + " -o " + (dir / "out.gif") + " --options fast", 2,
       "unknown option"},
      {"render " + (dir / "missing.rks") + " -o " + (dir / "out.mp4"), 1,
       dir / "missing.rks" + ": Specified file is not exist."},
      {"extract " + (dir / "good.rks") + " -o " + (dir / "x"), 0, ""},
  };
  for (const Case& c : cases) {
    const Outcome o = RunRks(dir, c.arguments);
    EXPECT_EQ(o.status, c.status) << c.arguments << "\n" << o.err;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << c.arguments << "\n" << o.err;
  }
}

}  // namespace
}  // namespace rks
