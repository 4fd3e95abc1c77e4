/*
 * Keeps the breakpoints, data breakpoints and watch expressions of each scenario in a JSON file
 * named after the digest of the scenario's bytes. A caller gets the digest from FileDigest and
 * hands it to Read and Write, which build the same path from it. The file's modification time
 * records the last use: Read renews it, Write sets it by replacing the file, and RemoveLeastRecent
 * sorts by it to choose what goes.
 */
#include "app/debugger/breakpoint_store.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>

#include "app/atomic_file.h"

namespace rkora::app {

namespace {

// The names the JSON uses for the hit rules.
const char* HitRuleName(HitRule rule) {
  // These words are stored in files, and HitRuleNamed must know each of them. Changing one on a
  // single side would turn kept rules into "every".
  switch (rule) {
    case HitRule::kOnNth:
      return "onNth";
    case HitRule::kEachNth:
      return "eachNth";
    case HitRule::kFromNth:
      return "fromNth";
    case HitRule::kEvery:
      break;
  }
  return "every";
}

HitRule HitRuleNamed(const QString& name) {
  if (name == QLatin1String("onNth")) return HitRule::kOnNth;
  if (name == QLatin1String("eachNth")) return HitRule::kEachNth;
  if (name == QLatin1String("fromNth")) return HitRule::kFromNth;
  // A missing or unknown name also ends here, so the breakpoint is still read and stops at each
  // hit.
  return HitRule::kEvery;
}

uint32_t ToUint32(const QJsonValue& value, uint32_t otherwise) {
  // A value that is no number becomes -1 and so takes the fallback too. The range is tested before
  // the cast, because casting a double that does not fit is undefined. A double holds each 32-bit
  // integer exactly.
  const double number = value.toDouble(-1);
  if (number < 0 || number > 4294967295.0) return otherwise;
  return static_cast<uint32_t>(number);
}

}  // namespace

QString FileDigest(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QString();
  QCryptographicHash hash(QCryptographicHash::Sha256);
  // Reads the file through the hash in pieces, so a large scenario is not held in memory whole.
  if (!hash.addData(&file)) return QString();
  return QString::fromLatin1(hash.result().toHex());
}

QString BreakpointStore::PathFor(const QString& digest) const {
  return QDir(folder_).filePath(digest + QStringLiteral(".json"));
}

std::optional<KeptBreakpoints> BreakpointStore::Read(const QString& digest) const {
  if (digest.isEmpty()) return std::nullopt;
  QFile file(PathFor(digest));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
  // Text that does not parse gives a null document, which is no object, so damaged files end here
  // as well.
  if (!document.isObject()) return std::nullopt;
  // Used now: among those kept the longest.
  file.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
  const QJsonObject root = document.object();
  KeptBreakpoints kept;
  for (const QJsonValue& entry : root.value(QLatin1String("breakpoints")).toArray()) {
    const QJsonObject object = entry.toObject();
    Breakpoint breakpoint;
    breakpoint.line = ToUint32(object.value(QLatin1String("line")), 0);
    // Write leaves this field out for a breakpoint on the whole line, and its absence is read back
    // as just that.
    breakpoint.statement =
        ToUint32(object.value(QLatin1String("statement")), Breakpoint::kWholeLine);
    breakpoint.condition = object.value(QLatin1String("condition")).toString().toStdString();
    breakpoint.hitRule = HitRuleNamed(object.value(QLatin1String("hitRule")).toString());
    // Hit counts start at 1, so a stored 0 is raised to it.
    breakpoint.hitCount =
        std::max<uint32_t>(1, ToUint32(object.value(QLatin1String("hitCount")), 1));
    breakpoint.logMessage = object.value(QLatin1String("log")).toString().toStdString();
    breakpoint.enabled = object.value(QLatin1String("enabled")).toBool(true);
    kept.breakpoints.push_back(std::move(breakpoint));
  }
  for (const QJsonValue& entry : root.value(QLatin1String("data")).toArray()) {
    const QJsonObject object = entry.toObject();
    // The fallback is itself out of range. A missing or unusable number is thereby skipped by the
    // next test instead of becoming a watch on variable 0.
    const uint32_t variable = ToUint32(object.value(QLatin1String("variable")), kVariableCount);
    if (variable >= kVariableCount) continue;
    DataBreakpoint watch{.variable = static_cast<uint16_t>(variable)};
    // The presence of the field carries meaning: without it the breakpoint stops at any change,
    // while 0 is a value like the others.
    if (object.contains(QLatin1String("becomes"))) {
      watch.becomes = static_cast<int16_t>(object.value(QLatin1String("becomes")).toInt());
    }
    watch.enabled = object.value(QLatin1String("enabled")).toBool(true);
    kept.data.push_back(watch);
  }
  for (const QJsonValue& entry : root.value(QLatin1String("watches")).toArray()) {
    kept.watches << entry.toString();
  }
  return kept;
}

bool BreakpointStore::Write(const QString& digest, const KeptBreakpoints& kept,
                            QString* error) const {
  // FileDigest gives an empty digest for a file it cannot read, and there is no name to store
  // under.
  if (digest.isEmpty()) return false;
  // With nothing to keep the file is removed, and one that was never there counts as success.
  if (kept.breakpoints.empty() && kept.data.empty() && kept.watches.isEmpty()) {
    const QString path = PathFor(digest);
    if (QFile::exists(path) && !QFile::remove(path)) {
      if (error != nullptr) *error = QStringLiteral("%1 could not be removed").arg(path);
      return false;
    }
    return true;
  }
  QJsonArray breakpoints;
  for (const Breakpoint& breakpoint : kept.breakpoints) {
    // The counts are widened to qint64, since a uint32_t may exceed the range of int.
    QJsonObject object{{QStringLiteral("line"), static_cast<qint64>(breakpoint.line)},
                       {QStringLiteral("hitRule"), QLatin1String(HitRuleName(breakpoint.hitRule))},
                       {QStringLiteral("hitCount"), static_cast<qint64>(breakpoint.hitCount)},
                       {QStringLiteral("enabled"), breakpoint.enabled}};
    if (breakpoint.statement != Breakpoint::kWholeLine) {
      object.insert(QStringLiteral("statement"), static_cast<qint64>(breakpoint.statement));
    }
    if (!breakpoint.condition.empty()) {
      object.insert(QStringLiteral("condition"), QString::fromStdString(breakpoint.condition));
    }
    if (!breakpoint.logMessage.empty()) {
      object.insert(QStringLiteral("log"), QString::fromStdString(breakpoint.logMessage));
    }
    breakpoints.append(object);
  }
  QJsonArray data;
  for (const DataBreakpoint& watch : kept.data) {
    QJsonObject object{{QStringLiteral("variable"), watch.variable},
                       {QStringLiteral("enabled"), watch.enabled}};
    if (watch.becomes) object.insert(QStringLiteral("becomes"), *watch.becomes);
    data.append(object);
  }
  const QJsonObject root{{QStringLiteral("breakpoints"), breakpoints},
                         {QStringLiteral("data"), data},
                         {QStringLiteral("watches"), QJsonArray::fromStringList(kept.watches)}};
  const QByteArray bytes = QJsonDocument(root).toJson();
  if (!WriteFileAtomically(PathFor(digest), std::string_view(bytes.constData(), bytes.size()),
                           error)) {
    return false;
  }
  // Comes after the write, so that the new file is counted and, being the newest, stays.
  RemoveLeastRecent();
  return true;
}

// Only the store's own files (a digest and ".json") count and go; anything else in the folder
// stays.
void BreakpointStore::RemoveLeastRecent() const {
  static const QRegularExpression kName(QStringLiteral("^[0-9a-f]{64}\\.json$"));
  QFileInfoList files;
  for (const QFileInfo& file : QDir(folder_).entryInfoList(QDir::Files, QDir::Time)) {
    if (kName.match(file.fileName()).hasMatch()) files.append(file);
  }
  // QDir::Time puts the newest first, so the files from position keep_ onwards are the oldest.
  // With 200 to keep and 203 present, positions 200 to 202 go.
  for (qsizetype i = keep_; i < files.size(); ++i) QFile::remove(files[i].filePath());
}

}  // namespace rkora::app
