/*
 * Fills a two-column list with a single placeholder row; refreshing again adds no second one,
 * because an existing row ends the call at once.
 */
#include "app/inspector/diagnostics_pane.h"

namespace rkora::app {

DiagnosticsPane::DiagnosticsPane(QWidget* parent) : QTreeWidget(parent) {
  setObjectName(QStringLiteral("diagnostics"));
  setHeaderLabels({tr("Diagnostic"), tr("Count")});
  setRootIsDecorated(false);
  Refresh();
}

void DiagnosticsPane::Refresh() {
  if (topLevelItemCount() != 0) return;
  auto* none =
      new QTreeWidgetItem(this, {tr("(the interpreter keeps no diagnostics counters yet)")});
  none->setFirstColumnSpanned(true);
}

}  // namespace rkora::app
