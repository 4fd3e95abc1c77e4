/*
 * Collects log point messages in a read-only text box that drops its oldest lines at a fixed
 * limit. Append also counts messages as unseen until MarkSeen or Clear resets the count.
 */
#include "app/debugger/log_pane.h"

#include <QtGui/QTextBlock>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace rkora::app {

namespace {

// A log point in a loop reports on every pass: the oldest lines go beyond this many.
constexpr int kKeptLines = 20000;

}  // namespace

LogPane::LogPane(QWidget* parent) : QWidget(parent), text_(new QPlainTextEdit(this)) {
  text_->setObjectName(QStringLiteral("logText"));
  text_->setReadOnly(true);
  text_->setMaximumBlockCount(kKeptLines);
  text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  auto* clear = new QPushButton(tr("Clear"), this);
  clear->setObjectName(QStringLiteral("clearLog"));
  connect(clear, &QPushButton::clicked, this, &LogPane::Clear);
  auto* bar = new QHBoxLayout;
  bar->addStretch(1);
  bar->addWidget(clear);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(text_, 1);
  layout->addLayout(bar);
}

void LogPane::Append(const LogEntry& entry, const QString& text) {
  // The message is filled in last, so a "%1" inside it stays as written.
  text_->appendPlainText(QStringLiteral("line %1: %2").arg(entry.line + 1).arg(text));
  ++unseen_;
}

void LogPane::Clear() {
  text_->clear();
  unseen_ = 0;
}

QStringList LogPane::Lines() const {
  QStringList lines;
  for (QTextBlock block = text_->document()->begin(); block.isValid(); block = block.next()) {
    // An emptied document still holds one blank block; skipping it makes the list empty after
    // Clear.
    if (!block.text().isEmpty()) lines << block.text();
  }
  return lines;
}

}  // namespace rkora::app
