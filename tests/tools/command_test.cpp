// The rks command line: help, exit status and error messages of the commands, their inputs and
// outputs.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/scenario_writer.h"
#include "tests/tools/tool_fixtures.h"

namespace rks {
namespace {

// What one run of rks leaves behind. The status is -1 when the shell that ran it did not exit
// normally, and out stays empty when the caller sent standard output to a file of its own.
struct Outcome {
  int status;
  std::string out, err;
};

// `rks ARGUMENTS`, with standard input from `input` and standard output to `output` (a file of
// the folder when empty).
Outcome RunRks(const test::ScratchFolder& dir, const std::string& arguments,
               const std::string& input = "/dev/null", const std::string& output = "") {
  const std::string out = output.empty() ? dir / "stdout.txt" : output, err = dir / "stderr.txt";
  // The shell splits the arguments at spaces, so a caller can pass several in one string. A path
  // with a space or a shell character in it would not arrive whole.
  const std::string command =
      std::string(RKS_BINARY) + " " + arguments + " >" + out + " 2>" + err + " <" + input;
  // std::system gives a wait status, not an exit status: on Linux an exit with 2 arrives as 512,
  // and WEXITSTATUS below gets the 2 back.
  const int raw = std::system(command.c_str());
  auto slurp = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  // An output named by the caller is not read back: /dev/full, used below for failing writes,
  // would give zero bytes without end.
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, output.empty() ? slurp(out) : "", slurp(err)};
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
    // Help comes before the check for missing arguments: pack alone exits with 2, pack --help with
    // 0.
    const Outcome help = RunRks(dir, std::string(command) + " --help");
    EXPECT_EQ(help.status, 0) << command;
    EXPECT_NE(help.out.find("--output"), std::string::npos) << command << "\n" << help.out;
  }
}

// In these cases status 2 means a command line that cannot be carried out as written, 1 a file
// that is missing or whose content is refused, and 0 success. A missing folder for gallery is of
// the first kind, a missing scenario or manifest of the second.
TEST(CommandTest, ExitStatusSaysWhatWentWrong) {
  test::ScratchFolder dir;
  test::WriteText(dir / "not.rks", "RKX and more");
  // Valid JSON with a number where a string is needed, so the complaint comes from the check of
  // the manifest, not from the parser. Given without -o, the same file yields status 2, because
  // the missing option is what gets reported.
  test::WriteText(dir / "bad.json", "{\"script\": 3}");
  const rkora::test::Bytes good = rkora::test::Scenario(rkora::test::Script({}, "\\")).Build();
  test::WriteText(dir / "good.rks", std::string(good.begin(), good.end()));
  // An empty message is found at position 0 of any text, so the case that succeeds checks the
  // status alone.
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
       dir / "missing.json" + ": cannot read the manifest: No such file or directory"},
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
       dir / "missing.rks" + ": No such file or directory"},
      {"extract " + (dir / "missing.rks") + " -o " + (dir / "y"), 1,
       dir / "missing.rks" + ": No such file or directory"},
      {"frobnicate " + (dir / "good.rks"), 2,
       "\"frobnicate\" is no command; the commands are info, check, trace, debug, render, extract, "
       "pack, gallery"},
      {"extract " + (dir / "good.rks") + " -o " + (dir / "x"), 0, ""},
  };
  for (const Case& c : cases) {
    const Outcome o = RunRks(dir, c.arguments);
    EXPECT_EQ(o.status, c.status) << c.arguments << "\n" << o.err;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << c.arguments << "\n" << o.err;
  }
}

TEST(CommandTest, InfoCheckAndTraceTakeSeveralFilesAndStandardInputAndReportFailedWrites) {
  test::ScratchFolder dir;
  const rkora::test::Bytes good = rkora::test::Scenario(rkora::test::Script({}, "t1\\")).Build();
  test::WriteText(dir / "a.rks", std::string(good.begin(), good.end()));
  test::WriteText(dir / "b.rks", std::string(good.begin(), good.end()));
  // The / binds tighter than the +, so two finished paths are joined by a space, and the shell
  // makes two arguments of them.
  const std::string both = dir / "a.rks" + " " + dir / "b.rks";

  const Outcome info = RunRks(dir, "info --json " + both);
  EXPECT_EQ(info.status, 0) << info.err;
  const nlohmann::json described = nlohmann::json::parse(info.out);
  // An assertion, since indexing a const array past its end is undefined. The entries come in the
  // order of the arguments.
  ASSERT_EQ(described["files"].size(), 2u);
  EXPECT_EQ(described["files"][1]["file"], dir / "b.rks");
  EXPECT_EQ(described["files"][0]["script"]["bytes"], 23);

  // What follows -- is not taken for a scenario: /x adds no run to the two that are counted below.
  const Outcome traced = RunRks(dir, "trace " + both + " -- /x");
  EXPECT_EQ(traced.status, 0);
  EXPECT_EQ(std::count(traced.out.begin(), traced.out.end(), '\n'), 4);  // load and end, twice

  // "-" is standard input, for a command that reads a scenario.
  for (const char* command : {"info -", "trace -", "check -"}) {
    const Outcome o = RunRks(dir, command, dir / "a.rks");
    EXPECT_EQ(o.status, 0) << command << "\n" << o.err;
    EXPECT_EQ(o.err, "") << command;
  }

  // A write that fails is an error: a full disk, here /dev/full.
  for (const char* command : {"info", "trace", "check --json"}) {
    // Opening /dev/full works, but writing to it fails. An output this short can sit in a buffer
    // until the last flush, so a flush that fails has to be noticed too.
    const Outcome o =
        RunRks(dir, std::string(command) + " " + dir / "a.rks", "/dev/null", "/dev/full");
    EXPECT_EQ(o.status, 1) << command;
    EXPECT_NE(o.err.find("cannot write the output"), std::string::npos) << command << o.err;
  }
}

TEST(CommandTest, OutputsReplaceALinkPlantedUnderTheirNameAndRenderWritesAGifToStandardOutput) {
  test::ScratchFolder dir;
  const rkora::test::Bytes good = rkora::test::Scenario(rkora::test::Script({}, "t1\\")).Build();
  test::WriteText(dir / "a.rks", std::string(good.begin(), good.end()));
  test::WriteText(dir / "victim.txt", "untouched");
  for (const char* output : {"out.gif", "out.rks"}) {
    // Writing through the link would change victim.txt; the output has to take the place of the
    // link instead.
    std::filesystem::create_symlink(dir / "victim.txt", dir / output);
  }
  EXPECT_EQ(RunRks(dir, "render " + dir / "a.rks" + " -o " + dir / "out.gif").status, 0);
  EXPECT_EQ(RunRks(dir, "extract " + dir / "a.rks" + " -o " + dir / "x").status, 0);
  // Packs the manifest that the extract above wrote, so the two must stay in this order.
  EXPECT_EQ(RunRks(dir, "pack " + dir / "x/manifest.json" + " -o " + dir / "out.rks").status, 0);
  EXPECT_EQ(test::ReadText(dir / "victim.txt"), "untouched");
  for (const char* output : {"out.gif", "out.rks"}) {
    // is_symlink looks at the name itself, not at what it leads to, so a link left in place is
    // caught.
    EXPECT_FALSE(std::filesystem::is_symlink(dir / output)) << output;
  }
  const Outcome gif = RunRks(dir, "render " + dir / "a.rks" + " -o - -q");
  EXPECT_EQ(gif.status, 0) << gif.err;
  EXPECT_EQ(gif.out.substr(0, 6), "GIF89a");
}

TEST(CommandTest, TraceStopsARunOnceItsTraceHasMaxBytes) {
  test::ScratchFolder dir;
  // A loop of presentations that never waits writes lines as fast as the run goes.
  const rkora::test::Bytes loop =
      rkora::test::Scenario(rkora::test::Script({}, "[ disp0 ]")).Build();
  // The brackets carry no pass count, so the loop has no end of its own and the run needs the
  // limit to stop.
  test::WriteText(dir / "loop.rks", std::string(loop.begin(), loop.end()));
  const Outcome o = RunRks(dir, "trace --max-bytes 4000 " + dir / "loop.rks");
  EXPECT_EQ(o.status, 0) << o.err;
  // The lines already made when the bound is reached are still written (at most 64 wait for
  // their frame hash), and the end line.
  EXPECT_GE(o.out.size(), 4000u);
  // 64 waiting lines and the end line make 65, with 512 bytes allowed for each: 4000 + 33280 =
  // 37280.
  EXPECT_LT(o.out.size(), 4000u + 65 * 512u);
  EXPECT_NE(o.out.find(R"("ev":"end")"), std::string::npos);
  EXPECT_NE(o.out.find(R"("reason":"limit")"), std::string::npos);
}

}  // namespace
}  // namespace rks
