#include "tools/check/script_check.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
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
    lines.push_back(std::to_string(f.line - 6) + ":" + std::to_string(f.column) + ": " +
                    rks::SeverityName(f.severity) + ": " + f.message + " [" + f.code + "]");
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
       {"1:4: error: jump to label #5, which does not exist [missing-label]",
        "1:10: error: call to label #7, which does not exist [missing-label]"}},
      {"#5 d0\r\n#5 jmp 5\\",
       {"2:1: warning: label #5 is defined again; the first one, at 7:1, wins [duplicate-label]"}},
      {"#5 d0 jmp@1 jmp 5\\", {}},  // a computed label is not checked
      // Partners.
      {"[l3 d0 ]]\\", {"1:9: error: ']' has no partner '[' [no-partner]"}},
      {"[=@1,0 d0\\", {"1:1: error: '[' has no partner ']' [no-partner]"}},
      {"{=@1,0 d0\\", {"1:1: error: '{' has no partner '}' [no-partner]"}},
      {"d0 }\\", {"1:4: error: '}' has no partner '{' [no-partner]"}},
      {"{=@1,0 d0 } else { d1 }\\", {}},
      // Partial keyword matches.
      {"pwal0\\", {"1:1: warning: \"pwal0\" runs as the statement \"pal\" [misread-word]"}},
      {"gpal0 call 1 \\ #1 cret\\",
       {"1:1: warning: \"gpal0\" runs as the statement \"pal\" [misread-word]",
        "1:19: warning: \"cret\" runs as the statement \"ret\" [misread-word]"}},
      // Later tests only: after a "c" the "p" of "pcm" is not looked for, and the word is passed
      // over, end mark and all.
      {"cpcm0\\",
       {"1:1: error: \"cpcm0\\\" runs into the end mark, so the run goes on past it "
        "[end-mark-read-over]"}},
      {"dog d0\\", {"1:1: warning: \"dog\" runs as the statement \"d\" [misread-word]"}},
      {"text d0\\", {"1:1: warning: \"text\" runs as the statement \"t\" [misread-word]"}},
      {"pcml0 tc pwt0 disp0 cdisp0 count60 rate8000 call 1 \\ #1 ret\\", {}},
      // The end mark read over.
      {"d0 fin\\ d1",
       {"1:4: error: \"fin\\\" runs into the end mark, so the run goes on past it "
        "[end-mark-read-over]"}},
      {"d0\r\nfin\\\r\n",
       {"2:1: error: \"fin\\\" runs into the end mark, so the run goes on past it "
        "[end-mark-read-over]"}},
      // Bytes that do not print are quoted by their code.
      {"d0 f\x01\\ d1",
       {"1:4: error: \"f\\x01\\\" runs into the end mark, so the run goes on past it "
        "[end-mark-read-over]"}},
      // Bank numbers.
      {"d2 d1,0,0 d-1\\",
       {"1:2: warning: picture 2 does not exist (the banks hold 2) [missing-picture]",
        "1:12: warning: picture -1 does not exist (the banks hold 2) [missing-picture]"}},
      {"pal1 pal_ pal0\\",
       {"1:4: warning: palette 1 does not exist (the banks hold 1) [missing-palette]"}},
      {"pcml1 pcm0\\", {"1:5: warning: clip 1 does not exist (the banks hold 1) [missing-clip]"}},
      // Behind the end mark.
      {"d0\\ credits: 1995",
       {"1:5: note: statements behind the end mark that no label leads to [unreachable]"}},
      {"call 9 d0\\\r\n#9 d1 ret\r\n\\", {}},
      {"d0\\ junk\r\n#9 d1\\ more",
       {"1:5: note: statements behind the end mark that no label leads to [unreachable]",
        "2:8: note: statements behind the end mark that no label leads to [unreachable]"}},
      // Else, return and loops.
      {"d0 else {=@1,0 d1 }\\",
       {"1:4: warning: \"else\" follows no block's '}': it is skipped, and the block after it "
        "always runs [else-without-block]"}},
      {"{=@1,0 d0 } else d1\\",
       {"1:13: error: \"else\" is not followed by a block '{': the run beeps and ends here "
        "[else-without-block]"}},
      {"d0 ret\\",
       {"1:4: error: \"ret\" with no call in the script: the run beeps and ends here "
        "[return-without-call]"}},
      {"d0 ret call 9\\ #9 d1 ret\\",
       {"1:4: error: \"ret\" before the label of every call: no call reaches it, and the run "
        "beeps and ends here [return-without-call]"}},
      {"call@1 \\ #9 ret\\", {}},  // a computed call may reach any return
      {"[3 d0 ]\\",
       {"1:1: warning: \"[3\" is a conditional loop, not a counted one (write \"[l3\") "
        "[loop-without-count]"}},
      // Timing statements followed by a blank; "tc" followed by its time mark.
      {"t 120 disp 5 tc 30 tc300 t9c\\",
       {"1:1: warning: \"t 120\": the blank ends \"t\" before its number, which is then skipped "
        "(write \"t120\") [blank-after-timing]",
        "1:7: warning: \"disp 5\": the blank ends \"disp\" before its number, which is then "
        "skipped (write \"disp5\") [blank-after-timing]",
        "1:14: warning: \"tc 30\": the blank ends \"tc\" before its number, which is then "
        "skipped (write \"tc30\") [blank-after-timing]"}},
      // Text that is no statement.
      {"D0 wmov10,0 j 12 #4 d0\\",
       {"1:1: warning: \"D0\" is no statement: it is skipped (statements are written in lower "
        "case) [no-statement]",
        "1:4: warning: \"wmov10,0\" is no statement: it is skipped [no-statement]",
        "1:13: warning: \"j\" is no statement: it is skipped [no-statement]",
        "1:15: warning: 12 is a number that no statement reads: it is skipped [no-statement]"}},
      // Ranges the language fixes, and divisions by a literal 0.
      {"gmode4 gmode3 wsize0,0,9,9,8 wmove0,0,7 wmove0,0,-1\\",
       {"1:6: warning: screen mode 4 does not exist (0 to 3): the run beeps and the mode stays "
        "[screen-mode]",
        "1:28: warning: view 8 does not exist (0 to 7): the statement changes nothing "
        "[missing-view]",
        "1:50: warning: view -1 does not exist (0 to 7): the statement changes nothing "
        "[missing-view]"}},
      {"=@1024,1 =@1023,1 /@1,0 %@1,0 /@1,10 =@2,@1/0 =@2,@1/05\\",
       {"1:3: warning: variable 1024 does not exist (0 to 1023): it reads 0 and a write goes "
        "nowhere [variable-index]",
        "1:19: warning: \"/@1,0\" divides by 0: the variable stays as it was [division-by-zero]",
        "1:25: warning: \"%@1,0\" divides by 0: the variable stays as it was [division-by-zero]",
        "1:44: warning: \"/0\" divides by 0: the value stays as it was [division-by-zero]"}},
      // What no run reaches is reported only as such.
      {"d0\\ pwal7 d9",
       {"1:5: note: statements behind the end mark that no label leads to [unreachable]"}},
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

// `rks check ARGUMENTS` (quoted as the shell needs them); its standard output in `out`, its
// standard error in `err` when given.
std::string Quoted(const fs::path& path) {
  return "'" + path.string() + "'";
}

int RunCheck(const std::string& arguments, std::string& out, std::string* err = nullptr) {
  const fs::path output = TempPath("out"), errors = TempPath("err");
  const std::string command = std::string("'") + RKS_BINARY + "' check " + arguments + " >'" +
                              output.string() + "' 2>'" + errors.string() + "'";
  const int raw = std::system(command.c_str());
  std::ifstream in(output);
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (err != nullptr) {
    std::ifstream errIn(errors);
    err->assign(std::istreambuf_iterator<char>(errIn), std::istreambuf_iterator<char>());
  }
  fs::remove(output);
  fs::remove(errors);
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
  EXPECT_EQ(RunCheck(Quoted(clean), out), 0);
  EXPECT_EQ(out, "");

  const fs::path found = Write("found.rks", Scenario(Script({}, "jmp 4")).Build());
  EXPECT_EQ(RunCheck(Quoted(found), out), 3);
  EXPECT_EQ(out,
            "5:1: error: jump to label #4, which does not exist [missing-label]\n"
            "5:6: warning: the script has no end mark '\\': the run ends at the end of the text "
            "[no-end-mark]\n");

  const fs::path bad = Write("bad.rks", Bytes{'R', 'K', 'X'});
  EXPECT_EQ(RunCheck(Quoted(bad), out), 1);

  // Several files: each finding names its file, the status is the worst; standard input is "-".
  EXPECT_EQ(RunCheck(Quoted(clean) + " " + Quoted(found) + " " + Quoted(bad), out), 1);
  EXPECT_EQ(out, found.string() + ":5:1: error: jump to label #4, which does not exist " +
                     "[missing-label]\n" + found.string() +
                     ":5:6: warning: the script has no end mark '\\': the run ends at the end of " +
                     "the text [no-end-mark]\n");
  EXPECT_EQ(RunCheck("- <" + Quoted(found), out), 3);
  EXPECT_EQ(out.substr(0, 5), "5:1: ");

  std::string err;
  EXPECT_EQ(RunCheck(Quoted(TempPath("none.rks")), out, &err), 1);
  EXPECT_EQ(err, "rks check: " + TempPath("none.rks").string() + ": No such file or directory\n");
  for (const fs::path& p : {clean, found, bad}) fs::remove(p);

#ifdef DEMO_SCENARIO
  EXPECT_EQ(RunCheck(Quoted(DEMO_SCENARIO), out), 0) << out;
#endif
}

TEST(ScriptCheckTest, CommandReportsWhatTheRunForgaveAndPrintsJson) {
  std::string out;
  // The division by a variable that holds 0 and the picture a variable names are the run's to
  // find (it counts the literal division too); the literal division is the reading's.
  const fs::path file =
      Write("run.rks", Scenario(Script({}, "=@2,0 /@1,@2 =@3,7 d@3\r\n/@1,0 \\")).Build());
  EXPECT_EQ(RunCheck(Quoted(file), out), 3);
  EXPECT_EQ(out,
            "5:7: warning: the run forgave a division by 0 (2 times) [division-by-zero]\n"
            "5:21: warning: the run forgave a picture number the banks do not hold "
            "[missing-picture]\n"
            "6:1: warning: \"/@1,0\" divides by 0: the variable stays as it was "
            "[division-by-zero]\n");
  EXPECT_EQ(RunCheck("--json " + Quoted(file), out), 3);
  const nlohmann::json doc = nlohmann::json::parse(out);
  ASSERT_EQ(doc["files"].size(), 1u);
  EXPECT_EQ(doc["files"][0]["run"]["end"], "mark");
  EXPECT_EQ(doc["files"][0]["findings"][0],
            (nlohmann::json{{"line", 5},
                            {"column", 7},
                            {"severity", "warning"},
                            {"code", "division-by-zero"},
                            {"message", "the run forgave a division by 0 (2 times)"}}));
  // --no-run reads the script only.
  EXPECT_EQ(RunCheck("--no-run " + Quoted(file), out), 3);
  EXPECT_EQ(out.substr(0, 4), "6:1:");
  fs::remove(file);
}

}  // namespace
}  // namespace rkora::test
