/*
 * Chooses a folder, names the picture after the given time and saves it under a name not yet
 * taken.
 */
#include "app/screenshot.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>

namespace rkora::app {

QString PicturesFolder() {
  QProcess lookup;
  lookup.start(QStringLiteral("xdg-user-dir"), {QStringLiteral("PICTURES")});
  // Blocks for two seconds at most. A tool that is missing, too slow, crashes or reports an error
  // leads to the home folder.
  if (lookup.waitForFinished(2000) && lookup.exitStatus() == QProcess::NormalExit &&
      lookup.exitCode() == 0) {
    // The output ends in a line break, which would make the folder test fail if it were not
    // trimmed.
    const QString folder = QString::fromLocal8Bit(lookup.readAllStandardOutput()).trimmed();
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) return folder;
  }
  return QDir::homePath();
}

QString ScreenshotName(const QDateTime& when) {
  return QStringLiteral("rkora-") + when.toString(QStringLiteral("yyyy-MM-dd-HHmmss")) +
         QStringLiteral(".png");
}

QString SaveScreenshot(const QImage& image, const QString& folder, const QDateTime& when) {
  if (image.isNull()) return QString();
  const QDir dir(folder);
  const QString name = ScreenshotName(when);
  QString path = dir.filePath(name);
  // Two screenshots within one second must not overwrite each other.
  for (int n = 2; QFileInfo::exists(path); ++n) {
    // Dropping the four characters of ".png" puts the number before the extension: "name.png"
    // becomes "name-2.png".
    path = dir.filePath(name.chopped(4) + QStringLiteral("-%1.png").arg(n));
  }
  return image.save(path, "PNG") ? path : QString();
}

}  // namespace rkora::app
