/*
 * Computes the recent list and its menu texts from the arguments, keeping no state.
 */
#include "app/recent_files.h"

#include <QtCore/QDir>

namespace rkora::app {

QStringList WithRecentFile(QStringList recent, const QString& path) {
  // Removing first avoids duplicates: A, B, C with C opened again becomes C, A, B.
  recent.removeAll(path);
  recent.prepend(path);
  while (recent.size() > kMaxRecentFiles) recent.removeLast();
  return recent;
}

QString RecentFileMenuText(int index, const QString& path) {
  QString shown = QDir::toNativeSeparators(path);
  const QString home = QDir::homePath();
  // The added slash keeps "/home/me" from matching "/home/media".
  if (home.size() > 1 && shown.startsWith(home + QLatin1Char('/'))) {
    shown = QStringLiteral("~") + shown.mid(home.size());
  }
  shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
  return QStringLiteral("&%1 %2").arg(index + 1).arg(shown);
}

}  // namespace rkora::app
