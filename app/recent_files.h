// The File menu's list of recently opened scenarios, the latest first.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include "app/desktop_options.h"

namespace rkora::app {

// `recent` with `path` moved (or added) to the front, at most kMaxRecentFiles long.
QStringList WithRecentFile(QStringList recent, const QString& path);

// The menu text of entry `index` (from 0): its number as the access key, then the path with the
// home folder as "~" and every "&" doubled so that it shows as itself.
QString RecentFileMenuText(int index, const QString& path);

}  // namespace rkora::app
