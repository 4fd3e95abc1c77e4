// File Open's dialog. Its default extension is "RKS", so a typed name without one would be looked
// for as "NAME.RKS" only; on a file system that tells letter cases apart that misses "name.rks".
// This dialog finds the scenario whatever the case of its extension.
#pragma once

#include <QtCore/QDir>
#include <QtWidgets/QFileDialog>

namespace rkora::app {

// The file in `folder` (or in the folder a relative `typed` names) whose name is `typed` plus
// ".rks" in any letter case; empty when `typed` has an extension or wildcards, names a file that
// exists as it is, or has no such file beside it. The first match by name when several differ
// only in case.
QString ScenarioForTypedName(const QDir& folder, const QString& typed);

class ScenarioOpenDialog final : public QFileDialog {
  Q_OBJECT

 public:
  explicit ScenarioOpenDialog(QWidget* owner);

  void accept() override;
};

}  // namespace rkora::app
