// Screenshots of the window's content: a PNG at 1:1, named after the moment it was taken.
#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtGui/QImage>

namespace rkora::app {

// The user's pictures folder as `xdg-user-dir PICTURES` names it, or the home folder when there
// is no such tool or folder.
QString PicturesFolder();

// "rkora-2026-12-20-133209.png" for that moment.
QString ScreenshotName(const QDateTime& when);

// Writes `image` into `folder` under the name for `when` (with "-2", "-3" ... before the
// extension when that name is taken). The path written, or empty when it could not be.
QString SaveScreenshot(const QImage& image, const QString& folder, const QDateTime& when);

}  // namespace rkora::app
