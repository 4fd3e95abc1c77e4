/*
 * Replaces a file's contents in one step by writing a complete copy beside it and renaming that
 * over the old one. On Unix the order is write, flush, check the size, close, rename, then flush
 * the folder, and a failure up to the rename removes the temporary file. Elsewhere QSaveFile does
 * the same job.
 */
#include "app/atomic_file.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QtCore/QSaveFile>
#endif

namespace rkora::app {

namespace {

bool Fail(QString* error, const QString& what) {
  if (error != nullptr) *error = what;
  return false;
}

#ifdef Q_OS_UNIX
QString SystemError(const char* step, int code) {
  return QStringLiteral("%1: %2").arg(QLatin1String(step),
                                      QString::fromLocal8Bit(std::strerror(code)));
}

// One write may take just part of the bytes, so the rest is offered again until none is left. On
// false, errno holds the reason for the caller.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write of nothing sets no errno, so one is supplied for the message.
    if (written == 0) {
      errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}
#endif

}  // namespace

bool WriteFileAtomically(const QString& path, std::string_view bytes, QString* error) {
  QString target = path;
  const QFileInfo info(path);
  // A link whose target is missing is not followed, as it has no canonical path.
  if (info.isSymLink() && info.exists()) target = info.canonicalFilePath();
  const QString folder = QFileInfo(target).absolutePath();
  if (!QDir().mkpath(folder)) return Fail(error, QStringLiteral("the folder cannot be made"));
#ifdef Q_OS_UNIX
  const QByteArray finalName = QFile::encodeName(target);
  // The same folder means the same file system, which rename needs. mkostemp fills in the X's
  // within this buffer, so it then holds the real name.
  QByteArray name = QFile::encodeName(folder + QStringLiteral("/.") + QFileInfo(target).fileName() +
                                      QStringLiteral(".XXXXXX"));
  // mkostemp creates the file with O_EXCL: a link or anything else in its place makes it fail,
  // and it never writes through one.
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return Fail(error, SystemError("creating a temporary file", errno));
  const auto abandon = [&](const char* step) {
    // Saved first, because close and unlink may overwrite errno.
    const int code = errno;
    ::close(fd);
    ::unlink(name.constData());
    return Fail(error, SystemError(step, code));
  };
  // The new file keeps the old one's permissions (a fresh one is the user's alone).
  struct stat old {};
  if (::stat(finalName.constData(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
  if (!WriteAll(fd, bytes)) return abandon("writing");
  if (::fsync(fd) != 0) return abandon("flushing to the disk");
  struct stat written {};
  if (::fstat(fd, &written) != 0) return abandon("checking");
  if (written.st_size != static_cast<off_t>(bytes.size())) {
    // fstat succeeded, so errno would otherwise say nothing about the short file.
    errno = EIO;
    return abandon("checking the size written");
  }
  // Not left to abandon, which would close the descriptor a second time.
  if (::close(fd) != 0) {
    const int code = errno;
    ::unlink(name.constData());
    return Fail(error, SystemError("closing", code));
  }
  if (::rename(name.constData(), finalName.constData()) != 0) {
    const int code = errno;
    ::unlink(name.constData());
    return Fail(error, SystemError("renaming", code));
  }
  // The rename itself reaches the disk only with the folder.
  const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
#else
  QSaveFile file(target);
  if (!file.open(QIODevice::WriteOnly)) return Fail(error, file.errorString());
  if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
      static_cast<qint64>(bytes.size())) {
    file.cancelWriting();
    return Fail(error, file.errorString());
  }
  if (!file.commit()) return Fail(error, file.errorString());
  return true;
#endif
}

}  // namespace rkora::app
