#include "tools/check/script_check.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/player/test_host.h"

namespace rkora::test {
namespace {

// The findings on `body` as "LINE:COLUMN: message" lines; the body starts on line 5, behind an
// empty section list. Banks: 2 pictures, 1 palette, 1 clip.
std::vector<std::string> Check(const std::string& body) {
  ImageBank images;
  images.Picture(PictureData({0xFF, 0xFF, 0xFF, 0xFF, 0xFF}))
      .Picture(PictureData({0xFF, 0xFF, 0xFF, 0xFF, 0xFF}))
      .Palette(0, Bytes(3, 1));
  SoundBank sounds;
  sounds.Record(0, {1, 2});
  TestPlayer t;
  const Bytes file = Scenario(Script({"i.nak", "s.pkn"}, body))
                         .Section(images.Build())
                         .Section(sounds.Build())
                         .Build();
  EXPECT_TRUE(t.Load(file));
  std::vector<std::string> lines;
  for (const rks::CheckFinding& f : rks::CheckScript(*t.player)) {
    lines.push_back(std::to_string(f.line - 6) + ":" + std::to_string(f.column) + ": " + f.message);
  }
  return lines;
}

using Lines = std::vector<std::string>;

TEST(ScriptCheckTest, EachFindingAtItsLineAndColumn) {
  // Lines are counted from the body's first line (1) here; the tool counts from the file's.
  struct Case {
    const char* body;
    Lines expected;
  };
  const Case cases[] = {
      // Labels.
      {"d0 jmp 5 call=@1,0 7\\",
       {"1:4: jump to label #5, which does not exist",
        "1:10: call to label #7, which does not exist"}},
      {"#5 d0\r\n#5 jmp 5\\", {"2:1: label #5 is defined again; the first one, at 7:1, wins"}},
      {"#5 d0 jmp@1 jmp 5\\", {}},  // a computed label is not checked
      // Partners.
      {"[l3 d0 ]]\\", {"1:9: ']' has no partner '['"}},
      {"[=@1,0 d0\\", {"1:1: '[' has no partner ']'"}},
      {"{=@1,0 d0\\", {"1:1: '{' has no partner '}'"}},
      {"d0 }\\", {"1:4: '}' has no partner '{'"}},
      {"{=@1,0 d0 } else { d1 }\\", {}},
      // Partial keyword matches.
      {"pwal0\\", {"1:1: \"pwal0\" runs as the statement \"pal\""}},
      {"gpal0 cret\\",
       {"1:1: \"gpal0\" runs as the statement \"pal\"",
        "1:7: \"cret\" runs as the statement \"ret\""}},
      // Later tests only: after a "c" the "p" of "pcm" is not looked for, and the word is passed
      // over, end mark and all.
      {"cpcm0\\", {"1:1: \"cpcm0\\\" runs into the end mark, so the run goes on past it"}},
      {"dog d0\\", {"1:1: \"dog\" runs as the statement \"d\""}},
      {"text d0\\", {"1:1: \"text\" runs as the statement \"t\""}},
      {"pcml0 tc pwt0 disp0 cdisp0 count60 rate8000 ret\\", {}},
      // The end mark read over.
      {"d0 fin\\ d1", {"1:4: \"fin\\\" runs into the end mark, so the run goes on past it"}},
      {"d0\r\nfin\\\r\n", {"2:1: \"fin\\\" runs into the end mark, so the run goes on past it"}},
      // Bytes that do not print are quoted by their code.
      {"d0 f\x01\\ d1", {"1:4: \"f\\x01\\\" runs into the end mark, so the run goes on past it"}},
      // Bank numbers.
      {"d2 d1,0,0 d-1\\",
       {"1:2: picture 2 does not exist (the banks hold 2)",
        "1:12: picture -1 does not exist (the banks hold 2)"}},
      {"pal1 pal_ pal0\\", {"1:4: palette 1 does not exist (the banks hold 1)"}},
      {"pcml1 pcm0\\", {"1:5: clip 1 does not exist (the banks hold 1)"}},
      // Behind the end mark.
      {"d0\\ credits: 1995", {"1:5: statements behind the end mark that no label leads to"}},
      {"call 9 d0\\\r\n#9 d1 ret\r\n\\", {}},
      {"d0\\ junk\r\n#9 d1\\ more",
       {"1:5: statements behind the end mark that no label leads to",
        "2:8: statements behind the end mark that no label leads to"}},
      // What no run reaches is reported only as such.
      {"d0\\ pwal7 d9", {"1:5: statements behind the end mark that no label leads to"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(Check(c.body), c.expected);
  }
}

namespace fs = std::filesystem;

// Files of this process only: other builds run their tests on the same machine.
fs::path TempPath(const std::string& name) {
  return fs::temp_directory_path() / ("rkora_check_" + std::to_string(::getpid()) + "_" + name);
}

int RunCheck(const fs::path& file, std::string& out) {
  const fs::path output = TempPath("out");
  const std::string command = std::string("'") + RKS_BINARY + "' check '" + file.string() + "' >'" +
                              output.string() + "' 2>/dev/null";
  const int raw = std::system(command.c_str());
  std::ifstream in(output);
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  fs::remove(output);
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

fs::path Write(const std::string& name, const Bytes& bytes) {
  const fs::path path = TempPath(name);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return path;
}

TEST(ScriptCheckTest, CommandPrintsTheLoadReportThenTheFindingsAndSaysSoInItsStatus) {
  std::string out;
  const fs::path clean = Write("clean.rks", Scenario(Script({}, "t60\\")).Build());
  EXPECT_EQ(RunCheck(clean, out), 0);
  EXPECT_EQ(out, "");

  const fs::path found = Write("found.rks", Scenario(Script({}, "jmp 4")).Build());
  EXPECT_EQ(RunCheck(found, out), 3);
  EXPECT_EQ(out,
            "load: script, offset 35: the script body has no end mark '\\': the run ends at the "
            "end of the text\n"
            "5:1: jump to label #4, which does not exist\n");

  const fs::path bad = Write("bad.rks", Bytes{'R', 'K', 'X'});
  EXPECT_EQ(RunCheck(bad, out), 1);
  for (const fs::path& p : {clean, found, bad}) fs::remove(p);

#ifdef DEMO_SCENARIO
  EXPECT_EQ(RunCheck(DEMO_SCENARIO, out), 0) << out;
#endif
}

}  // namespace
}  // namespace rkora::test
