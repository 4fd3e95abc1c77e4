/*
 * Completes a typed name that lacks an extension before the standard dialog accepts it: accept
 * asks ScenarioForTypedName and puts a match into the name field.
 */
#include "app/scenario_open_dialog.h"

#include <QtCore/QFileInfo>
#include <QtWidgets/QLineEdit>

namespace rkora::app {

QString ScenarioForTypedName(const QDir& folder, const QString& typed) {
  if (typed.isEmpty() || typed.contains(QLatin1Char('*')) || typed.contains(QLatin1Char('?')) ||
      typed.contains(QLatin1Char('['))) {
    return QString();
  }
  const QFileInfo named(folder, typed);
  if (!named.suffix().isEmpty() || named.exists() || named.fileName().isEmpty()) return QString();
  const QString wanted = named.fileName() + QStringLiteral(".rks");
  const QDir beside(named.absolutePath());
  for (const QFileInfo& entry : beside.entryInfoList(QDir::Files, QDir::Name)) {
    // The whole name is compared without case, not just the extension: "intro" finds "INTRO.rks"
    // as well as "intro.RKS".
    if (entry.fileName().compare(wanted, Qt::CaseInsensitive) == 0) {
      return entry.absoluteFilePath();
    }
  }
  return QString();
}

ScenarioOpenDialog::ScenarioOpenDialog(QWidget* owner) : QFileDialog(owner, tr("Open")) {}

void ScenarioOpenDialog::accept() {
  // Without a field of this object name the text stays as typed, and the standard accept still
  // runs.
  if (auto* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
    const QString found = ScenarioForTypedName(directory(), field->text().trimmed());
    if (!found.isEmpty()) field->setText(found);
  }
  QFileDialog::accept();
}

}  // namespace rkora::app
