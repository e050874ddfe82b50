#include "backup/zip_archives.h"

#include "utils/utils.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

namespace ZipArchives
{

namespace
{

bool IsSafeMemberName(QString const& name)
{
  if (name.isEmpty() || name.startsWith('/') || name.contains('\\') || name.contains(QChar(0)))
    return false;
  for (QString const& part : name.split('/', Qt::SkipEmptyParts)) {
    if (part == QLatin1String(".."))
      return false;
  }
  return true;
}

std::atomic<qint64> g_maxUnpackedBytes{kMaxUnpackedBytes};

} // namespace

qint64 MaxUnpackedBytes()
{
  return g_maxUnpackedBytes.load();
}

void SetMaxUnpackedBytes(qint64 bytes)
{
  g_maxUnpackedBytes.store(qBound<qint64>(1, bytes, kMaxUnpackedBytes));
}

ProcessResult Zip(QString const& zipFile, QStringList const& paths, QString const& workingFolder)
{
  return ProcessRunner::Run(QStringLiteral("zip"), QStringList{"-rq", zipFile} + paths, workingFolder,
                            kProgramTimeoutMs);
}

bool Unzip(QString const& zipFile, QString const& destination, QString& reason, int timeoutMs,
           std::atomic<bool> const* cancel)
{
  qint64 const bound = MaxUnpackedBytes();
  // unzip trusts the directory's sizes as little as we do, but it writes what the data
  // inflates to: the file-size limit stops one member that grows past the bound, the count
  // afterwards stops many that each stay below it.
  ProcessResult const result = ProcessRunner::Run(QStringLiteral("unzip"), {"-qq", "-o", zipFile, "-d", destination},
                                                  QString(), timeoutMs, QByteArray(), cancel, bound);
  RemoveUnsafeEntries(destination);
  if (!result.ok()) {
    QString const ending = !result.started    ? QStringLiteral("could not start")
                           : result.cancelled ? QStringLiteral("was cancelled")
                           : result.timedOut  ? QStringLiteral("timed out")
                           : result.crashed   ? QStringLiteral("crashed")
                                              : QStringLiteral("failed with code %1").arg(result.exitCode);
    reason = QStringLiteral("unzip %1: %2").arg(ending, Output(result).trimmed());
  } else {
    qint64 const written = FilesSize(destination);
    if (written <= bound)
      return true;
    reason = QStringLiteral("it unpacked to %1 bytes, more than the %2 its directory allows")
                 .arg(QString::number(written), QString::number(bound));
  }
  CLASS_UTILS::EmptyDir(destination);
  return false;
}

ProcessResult Sync()
{
  return ProcessRunner::Run(QStringLiteral("sync"), {}, QString(), kProgramTimeoutMs);
}

bool CheckMembers(QString const& zipFile, QString& reason)
{
  ProcessResult const names =
      ProcessRunner::Run(QStringLiteral("unzip"), {"-Z", "-1", zipFile}, QString(), kProgramTimeoutMs);
  ProcessResult const listing =
      ProcessRunner::Run(QStringLiteral("unzip"), {"-Z", "-s", zipFile}, QString(), kProgramTimeoutMs);
  if (!names.ok() || !listing.ok()) {
    reason = QStringLiteral("the archive's member list cannot be read");
    return false;
  }
  QStringList const members = QString::fromUtf8(names.standardOutput).split('\n', Qt::SkipEmptyParts);
  if (members.size() > kMaxMembers) {
    reason = QStringLiteral("it holds %1 members, more than the %2 a backup may hold")
                 .arg(QString::number(members.size()), QString::number(kMaxMembers));
    return false;
  }
  qint64 const unpacked = UnpackedSize(zipFile);
  if (unpacked < 0 || unpacked > MaxUnpackedBytes()) {
    reason = unpacked < 0 ? QStringLiteral("its unpacked size cannot be read")
                          : QStringLiteral("it unpacks to %1 bytes, more than the %2 a backup may hold")
                                .arg(QString::number(unpacked), QString::number(MaxUnpackedBytes()));
    return false;
  }
  for (QString const& member : members) {
    if (!IsSafeMemberName(member)) {
      reason = QStringLiteral("member \"%1\" would leave its folder").arg(member);
      return false;
    }
  }
  // The short listing has two header lines, one line per member (its mode first), then a
  // summary: only plain files ("-") and folders ("d") may be unpacked.
  QStringList const lines = QString::fromUtf8(listing.standardOutput).split('\n', Qt::SkipEmptyParts);
  for (int line = 2; line < 2 + members.size() && line < lines.size(); ++line) {
    QChar const kind = lines.at(line).at(0);
    if (kind != '-' && kind != 'd') {
      reason = QStringLiteral("member \"%1\" is not a plain file or folder").arg(members.at(line - 2));
      return false;
    }
  }
  return true;
}

qint64 UnpackedSize(QString const& zipFile, int timeoutMs, std::atomic<bool> const* cancel)
{
  // The summary ends with "<n> files, <unpacked> bytes uncompressed, <packed> bytes compressed: ..."
  ProcessResult const listing =
      ProcessRunner::Run(QStringLiteral("unzip"), {"-Z", "-t", zipFile}, QString(), timeoutMs, QByteArray(), cancel);
  if (!listing.ok())
    return -1;
  QStringList const words = QString::fromUtf8(listing.standardOutput).simplified().split(' ');
  int const at = words.indexOf(QStringLiteral("bytes"));
  if (at < 1)
    return -1;
  bool ok = false;
  qint64 const size = words.at(at - 1).toLongLong(&ok);
  return ok && size >= 0 ? size : -1;
}

bool FitsIn(QString const& zipFile, QString const& destination, QString& reason)
{
  qint64 const unpacked = UnpackedSize(zipFile);
  if (unpacked < 0) {
    reason = QStringLiteral("its unpacked size cannot be read");
    return false;
  }
  // The destination is made only once the archive is taken.
  QDir existing(QFileInfo(destination).absoluteFilePath());
  while (!existing.exists() && !existing.isRoot())
    existing.setPath(QFileInfo(existing.path()).absolutePath());
  QStorageInfo const storage(existing.path());
  qint64 const available = storage.isValid() ? storage.bytesAvailable() : -1;
  if (available < 0 || unpacked > available) {
    reason = QStringLiteral("it unpacks to %1 bytes, more than the %2 bytes free")
                 .arg(QString::number(unpacked), QString::number(qMax<qint64>(available, 0)));
    return false;
  }
  return true;
}

void RemoveUnsafeEntries(QString const& folder)
{
  QDirIterator entries(folder, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
  QStringList unsafe;
  while (entries.hasNext()) {
    entries.next();
    QFileInfo const entry = entries.fileInfo();
    if (entry.isSymLink() || (!entry.isFile() && !entry.isDir()))
      unsafe << entry.filePath();
  }
  for (QString const& path : unsafe)
    QFile::remove(path);
}

qint64 FilesSize(QString const& folder)
{
  qint64 total = 0;
  // The iterator does not follow links to folders; links to files are skipped here.
  QDirIterator entries(folder, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
  while (entries.hasNext()) {
    entries.next();
    QFileInfo const entry = entries.fileInfo();
    if (!entry.isSymLink())
      total += entry.size();
  }
  return total;
}

QString Output(ProcessResult const& result)
{
  return QString::fromLocal8Bit(result.standardOutput + result.standardError);
}

} // namespace ZipArchives
