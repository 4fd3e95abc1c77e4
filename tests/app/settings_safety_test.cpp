// Settings that are never lost: a write that fails on a full disk leaves the old file whole, and
// the program killed with SIGTERM has written every change it made.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <csignal>
#include <cstring>
#include <string>

#include "app/atomic_file.h"
#include "app/player_settings.h"
#include "tests/app/file_text.h"
#include "tests/support/scenario_writer.h"

namespace rkora::app {
namespace {

// A folder where writing more than a few bytes fails as on a full disk: a small tmpfs filled up
// when the tests may mount one, else a limit on the size of the files this process writes.
class FullDisk {
 public:
  explicit FullDisk(const QString& folder) : folder_(folder) {
    QDir().mkpath(folder);
    const QByteArray name = QFile::encodeName(folder);
    mounted_ = ::mount("tmpfs", name.constData(), "tmpfs", 0, "size=64k") == 0;
  }
  // Call once the files that should be there are: after this, writing fails.
  void Fill() {
    if (mounted_) {
      QFile filler(folder_ + "/filler");
      filler.open(QIODevice::WriteOnly);
      const QByteArray block(4096, 'x');
      while (filler.write(block) == block.size() && filler.flush()) {
      }
      return;
    }
    // A write past the limit fails (EFBIG) instead of raising SIGXFSZ.
    std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limit = saved_;
    limit.rlim_cur = 8;
    limited_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FullDisk() {
    if (limited_) ::setrlimit(RLIMIT_FSIZE, &saved_);
    if (mounted_) ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  QString folder_;
  bool mounted_ = false;
  bool limited_ = false;
  rlimit saved_{};
};

TEST(SettingsSafetyTest, AFailedWriteOnAFullDiskLeavesTheOldFileWhole) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString folder = dir.filePath("rkora");
  FullDisk disk(folder);
  const std::string old = "; the user's own file\n[OPTIONS]\nSTRETCH=1\n[OTHER]\nA=B\n";
  WriteAll(folder + "/KORA32.INI", old);
  disk.Fill();
  const PlayerSettings settings(folder + "/KORA32.INI");
  QString error;
  EXPECT_FALSE(settings.WriteChanges(
      {{"OPTIONS", "STRETCH", std::string(4096, '7')}, {"RKORA", "SCALE", "2"}}, &error))
      << (disk.mounted() ? "on a full tmpfs" : "past the file size limit");
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(ReadAll(folder + "/KORA32.INI"), old);
  // No temporary file is left beside it.
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).filter("KORA32.INI.").size(), 0);
}

TEST(SettingsSafetyTest, TheTemporaryFileIsNeverALinkAndALinkedFileKeepsItsLink) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  WriteAll(dir.filePath("real.ini"), "[A]\nB=1\n");
  ASSERT_TRUE(QFile::link(dir.filePath("real.ini"), dir.filePath("KORA32.INI")));
  ASSERT_TRUE(WriteFileAtomically(dir.filePath("KORA32.INI"), "[A]\nB=2\n"));
  EXPECT_TRUE(QFileInfo(dir.filePath("KORA32.INI")).isSymLink());
  EXPECT_EQ(ReadAll(dir.filePath("real.ini")), "[A]\nB=2\n");
}

#ifdef RKORA_PROGRAM
TEST(SettingsSafetyTest, SigtermLosesNoChange) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const test::Bytes file = test::Scenario(test::Script({}, "t100000 \\")).Build();
  const QString scenario = dir.filePath("long.rks");
  WriteAll(scenario, std::string(file.begin(), file.end()));
  const QString ini = dir.filePath("config/rkora/KORA32.INI");
  ASSERT_TRUE(QDir().mkpath(dir.filePath("config/rkora")));
  WriteAll(ini, "[OTHER]\nA=B\n");
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  environment.insert("SDL_AUDIODRIVER", "dummy");
  environment.insert("XDG_CONFIG_HOME", dir.filePath("config"));
  program.setProcessEnvironment(environment);
  program.start(RKORA_PROGRAM, {scenario});
  ASSERT_TRUE(program.waitForStarted(20000));
  // Loading the file puts it at the top of the recent files, written at once.
  bool written = false;
  for (int i = 0; i < 400 && !written; ++i) {
    written = ReadAll(ini).find("RECENT1=") != std::string::npos;
    if (!written) program.waitForFinished(50);
  }
  ASSERT_TRUE(written) << ReadAll(ini);
  ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
  ASSERT_TRUE(program.waitForFinished(20000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  const std::string text = ReadAll(ini);
  EXPECT_EQ(text.rfind("[OTHER]\nA=B\n", 0), 0u) << text;
  EXPECT_NE(text.find("RECENT1=" + QFileInfo(scenario).absoluteFilePath().toStdString()),
            std::string::npos)
      << text;
  // And it closed as the close box does: the options are written too.
  EXPECT_NE(text.find("[OPTIONS]\nSTRETCH=0\nSKIPFRAME=0\nRK_MULTITASK=1\n"), std::string::npos)
      << text;
}
#endif

}  // namespace
}  // namespace rkora::app
