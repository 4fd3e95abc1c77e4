/*
 * Shows the built-in manual from the program's Qt resources in one reusable browser window, and
 * hands web links to the desktop.
 */
#include "app/help_window.h"

#include <QtCore/QUrl>

namespace rkora::app {

HelpWindow::HelpWindow(QWidget* owner) : QTextBrowser(owner) {
  setWindowFlag(Qt::Window);
  setWindowTitle(tr("R-WinKORA Help"));
  setOpenExternalLinks(true);
  setSearchPaths({QStringLiteral(":/help")});
  resize(640, 560);
}

void HelpWindow::ShowContents() {
  setSource(QUrl(QStringLiteral("qrc:/help/index.html")));
  show();
  raise();
  activateWindow();
}

}  // namespace rkora::app
