// Runs the built `rks info` on scenarios written here and checks its output and exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/scenario_writer.h"

namespace rkora::test {
namespace {

namespace fs = std::filesystem;
using namespace scenario_format;

// `status` is the exit code of the command, or -1 when the shell did not end normally. `out` and
// `err` hold the full text of the two streams, kept apart so that a test can require one of them
// to be empty.
struct RksRun {
  int status;
  std::string out, err;
};

// A file that cannot be opened gives an empty string, so a missing capture shows up as a failed
// text comparison and not as an error here.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each test works in a directory named after itself, so tests that run side by side in separate
// processes do not overwrite each other's scenarios or captured output.
class InfoCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("rkora_info_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path Write(const std::string& name, const Bytes& bytes) {
    const fs::path path = dir_ / name;
    // The stream is a temporary that is destroyed at the end of this statement, so the bytes are
    // flushed and the file is closed before `rks` opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  // `args` goes to the shell as it stands, so callers put single quotes around a path. Each run
  // overwrites the captures of the run before, which is why both are read into the result before
  // returning.
  RksRun Rks(const std::string& args) {
    const fs::path out = dir_ / "stdout", err = dir_ / "stderr";
    const std::string command = std::string("'") + RKS_BINARY + "' " + args + " >'" + out.string() +
                                "' 2>'" + err.string() + "'";
    const int raw = std::system(command.c_str());
    // `std::system` waits for the command and returns a wait status, not an exit code. The code
    // has to be taken out with WEXITSTATUS, which is meaningful only if WIFEXITED holds.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadAll(out), ReadAll(err)};
  }

  fs::path dir_;
};

TEST_F(InfoCommandTest, DescribesALoadedScenario) {
  ImageBank images;
  images.Palette(30, Bytes(48, 1)).Picture(PictureData({0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  SoundBank sounds;
  sounds.Record(1, Bytes(100, 0)).Record(0, Bytes(7, 0));
  const std::string script =
      "RKORA 12 -3\r\n.\r\npics.nak\r\nnoise.pkn\r\nreadme.txt\r\n.\r\n.\r\nd0\\";
  // The body `d0\` is three bytes, hence the `- 3` in the expected body offset. The sound bank can
  // have size 0, to the end of the file, because no section follows it; readme.txt gets no section
  // at all.
  const fs::path file = Write(
      "demo.rks", Scenario(script).Section(images.Build()).Section(sounds.Build(), 0).Build());
  const RksRun run = Rks("info '" + file.string() + "'");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The palette's start offset 30 and 48 bytes give first index 30 / 3 = 10 and 48 / 3 = 16
  // colours. The type 1 sound record of 100 bytes doubles to 200, while the type 0 record keeps
  // its 7. A section's offset is that of its size field, so the second one lies a size field and a
  // whole image bank after the first.
  const std::string expected =
      file.string() + "\n" +
      "  header numbers   12 -3\n"
      "  script           " +
      std::to_string(script.size()) + " bytes, body at offset " +
      std::to_string(script.size() - 3) + "\n" +
      "  sections         3\n"
      "    pics.nak    image bank  offset " +
      std::to_string(kScriptTextOffset + script.size()) + ", size " +
      std::to_string(images.Build().size()) + "\n" + "    noise.pkn   sound bank  offset " +
      std::to_string(kScriptTextOffset + script.size() + kSectionSizeSize + images.Build().size()) +
      ", size 0 (to the end of the file)\n"
      "    readme.txt  ignored\n"
      "  pictures         1\n"
      "       0        37 bytes\n"
      "  palettes         1\n"
      "       0  first index  10,  16 colours\n"
      "  sounds           2\n"
      "       0       200 bytes of PCM\n"
      "       1         7 bytes of PCM\n";
  EXPECT_EQ(run.out, expected);
}

TEST_F(InfoCommandTest, ListsWhatTheLoadRepaired) {
  // The image bank's second picture is cut off by the end of the file, and the body has no end
  // mark.
  const Bytes picture = PictureData({0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  Bytes images = ImageBank().Picture(picture).Picture(picture).Build();
  // The cut takes 10 of the picture's 37 bytes and leaves the record's header whole, so the report
  // can still tell the declared size.
  images.resize(images.size() - 10);
  const size_t record = kPictureHeaderSize + picture.size();
  const std::string script = Script({"pics.nak"}, "d0");
  const fs::path file = Write("cut.rks", Scenario(script).Section(images, 0).Build());
  const RksRun run = Rks("info '" + file.string() + "'");
  EXPECT_EQ(run.status, 0) << run.err;
  const uint64_t bank = kScriptTextOffset + script.size() + kSectionSizeSize;
  const uint64_t second = bank + kCommentOffset + record;
  const std::string expected =
      "  load report      2\n"
      "    section 1 (pics.nak), offset " +
      std::to_string(second) + ": the file ends inside a picture record: the record (" +
      std::to_string(record - 10) + " of " + std::to_string(record) +
      " bytes) is dropped\n"
      "    script, offset " +
      std::to_string(kScriptTextOffset + script.size()) +
      ": the script body has no end mark '\\': the run ends at the end "
      "of the text\n";
  // The load report is printed last, so only the tail is compared. Without this check, a shorter
  // output would make the subtraction below wrap and `substr` throw.
  ASSERT_GE(run.out.size(), expected.size());
  EXPECT_EQ(run.out.substr(run.out.size() - expected.size()), expected);
}

TEST_F(InfoCommandTest, FailedLoadListsEachMessageWithItsCaption) {
  const fs::path file =
      Write("bad.rks", Scenario(Script({"a.nak"}, "")).Section(ImageBank().Build("XYZ")).Build());
  const RksRun run = Rks("info '" + file.string() + "'");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "rks info: " + file.string() +
                         ": the scenario did not load\n"
                         "  NAK: Incorrect data format detected.\n"
                         "  load: NAK Load Failure\n");

  // A file that is not there is named in the system's words, as other tools name it.
  const RksRun missing = Rks("info '" + (dir_ / "none.rks").string() + "'");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err,
            "rks info: " + (dir_ / "none.rks").string() + ": No such file or directory\n");
}

TEST_F(InfoCommandTest, BadArgumentsExitWithTwoAndHelpWithZero) {
  EXPECT_EQ(Rks("info").status, 2);
  // x.rks is not written here, so a run that got as far as loading it would end with 1, the code
  // of a failed load.
  EXPECT_EQ(Rks("info --frobnicate x.rks").status, 2);
  const RksRun help = Rks("info --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("file"), std::string::npos);
}

}  // namespace
}  // namespace rkora::test
