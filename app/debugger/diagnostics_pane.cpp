/*
 * Shows the player's diagnostic counters as a flat table. Refresh() empties the tree and builds it
 * anew from the counters, one row for each kind that has occurred, in the order of the
 * enumeration.
 */
#include "app/debugger/diagnostics_pane.h"

#include "driver/run_driver.h"
#include "player/script/diagnostics.h"

namespace rkora::app {

DiagnosticsPane::DiagnosticsPane(const RunDriver& driver, QWidget* parent)
    : QTreeWidget(parent), driver_(driver) {
  setObjectName(QStringLiteral("diagnostics"));
  setHeaderLabels({tr("Where"), tr("What"), tr("Times")});
  setRootIsDecorated(false);
  Refresh();
}

void DiagnosticsPane::Refresh() {
  clear();
  const Player& player = driver_.player();
  for (size_t kind = 0; kind < kDiagnosticKinds; ++kind) {
    const auto diagnostic = static_cast<Diagnostic>(kind);
    const DiagnosticCount& count = player.diagnostics[diagnostic];
    // Kinds that have not occurred get no row; their first position would mean nothing.
    if (count.count == 0) continue;
    // The counter holds the first occurrence as a position in the script, which is turned into a
    // line and column here.
    const LineColumn at = ScriptLineColumn(player.text(), player.scriptLength, count.first);
    QString what = QString::fromUtf8(DiagnosticText(diagnostic));
    if (IsScriptError(diagnostic)) what = tr("script error: %1").arg(what);
    new QTreeWidgetItem(this, {QStringLiteral("%1:%2").arg(at.line).arg(at.column), what,
                               QString::number(count.count)});
  }
  if (topLevelItemCount() == 0) {
    auto* none = new QTreeWidgetItem(this, {tr("(nothing forgiven so far)")});
    // Lets the message run across all three columns and not be cut to the first.
    none->setFirstColumnSpanned(true);
  }
  for (int column = 0; column < columnCount(); ++column) resizeColumnToContents(column);
}

}  // namespace rkora::app
