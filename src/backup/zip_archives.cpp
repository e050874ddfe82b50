#include "backup/zip_archives.h"

#include "utils/archive_members.h"
#include "utils/archive_tree.h"
#include "utils/utils.h"
#include "utils/zip_listing.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <climits>

namespace ZipArchives
{

namespace
{

// unzip may read a backslash as a folder separator.
bool IsSafeMemberName(QString const& name)
{
  return ArchiveMembers::IsSafePath(name.toUtf8(), ArchiveMembers::Backslash::MaySeparate);
}

std::atomic<qint64> g_maxUnpackedBytes{kMaxUnpackedBytes};

// Members handed to one unzip run: their names must fit its command line.
constexpr int kMembersPerRun = 200;
constexpr int kNameBytesPerRun = 64 * 1024;

using ZipListing::Member;

// What is left of the deadline as a child's time limit (0 once it has passed: nothing runs).
int TimeLeft(QDeadlineTimer const& deadline)
{
  qint64 const left = deadline.remainingTime();
  return left < 0 ? ProcessRunner::kNoTimeout : static_cast<int>(qMin<qint64>(left, INT_MAX));
}

// The members in directory order with the sizes the directory declares (which may lie).
// Beyond maxMembers members only their names are read: the caller refuses the archive.
bool ListMembers(QString const& zipFile, QList<Member>& members, QDeadlineTimer const& deadline,
                 std::atomic<bool> const* cancel = nullptr, int maxMembers = INT_MAX)
{
  ProcessResult const names = ProcessRunner::Run(QStringLiteral("unzip"), {"-Z", "-1", zipFile}, QString(),
                                                 TimeLeft(deadline), QByteArray(), cancel);
  if (!names.ok())
    return false;
  QStringList const nameLines = ZipListing::Names(names.standardOutput);
  if (nameLines.size() > maxMembers) {
    for (QString const& name : nameLines)
      members.append({name, 0, QChar()});
    return true;
  }
  ProcessResult const listing = ProcessRunner::Run(QStringLiteral("unzip"), {"-Z", "-s", zipFile}, QString(),
                                                   TimeLeft(deadline), QByteArray(), cancel);
  return listing.ok() && ZipListing::ReadShortListing(listing.standardOutput, nameLines, members);
}

// unzip takes its member arguments as wildcards: each is written so that it matches its
// own name only, and never reads as an option.
QString LiteralPattern(QString const& name)
{
  QString pattern;
  for (QChar const c : name)
    pattern += c == '*' || c == '?' || c == '[' ? QStringLiteral("[") + c + "]" : QString(c);
  return pattern.startsWith('-') ? "[-]" + pattern.mid(1) : pattern;
}

QString FailureOf(ProcessResult const& result)
{
  QString const ending = !result.started    ? QStringLiteral("could not start")
                         : result.cancelled ? QStringLiteral("was cancelled")
                         : result.timedOut  ? QStringLiteral("timed out")
                         : result.crashed   ? QStringLiteral("crashed")
                                            : QStringLiteral("failed with code %1").arg(result.exitCode);
  return QStringLiteral("unzip %1: %2").arg(ending, Output(result).trimmed());
}

// One unzip run for those members, every file it writes capped at `cap` bytes.
bool UnzipMembers(QString const& zipFile, QString const& destination, QList<Member> const& members, qint64 cap,
                  QDeadlineTimer const& deadline, std::atomic<bool> const* cancel, QString& reason,
                  std::optional<ProcessResult>& failedRun)
{
  if (deadline.hasExpired()) {
    reason = QStringLiteral("unzip timed out");
    failedRun.reset();
    return false;
  }
  QStringList arguments{"-qq", "-o", "-d", destination, zipFile};
  for (Member const& member : members)
    arguments.append(LiteralPattern(member.name));
  ProcessResult const result =
      ProcessRunner::Run(QStringLiteral("unzip"), arguments, QString(), TimeLeft(deadline), QByteArray(), cancel, cap);
  if (result.ok())
    return true;
  reason = FailureOf(result);
  failedRun = result;
  return false;
}

// unzip writes what the data inflates to, whatever the directory says, so every member is
// unpacked with no more than the bytes the bound still allows: what is written never passes
// the bound. For speed the members go a group at a time, each file capped at an equal share
// of what remains (a group only holds members whose declared sizes fit their share); a group
// that fails goes again one member at a time, each with all that remains, so a member is
// refused only when it does not fit what the bound still allows.
bool UnzipWithinBound(QString const& zipFile, QString const& destination, QString& reason,
                      QDeadlineTimer const& deadline, std::atomic<bool> const* cancel,
                      std::optional<ProcessResult>& failedRun)
{
  qint64 const bound = MaxUnpackedBytes();
  QList<Member> members;
  if (!ListMembers(zipFile, members, deadline, cancel)) {
    reason = QStringLiteral("the archive's member list cannot be read");
    return false;
  }
  auto tooLarge = [&] {
    failedRun.reset(); // a group's run may have failed before: the bound is what refuses
    reason = QStringLiteral("it unpacks to more than the %1 bytes a backup may hold").arg(QString::number(bound));
    return false;
  };
  int next = 0;
  while (next < members.size()) {
    qint64 const remaining = bound - FilesSize(destination);
    QList<Member> group;
    qint64 largest = 0;
    int nameBytes = 0;
    while (next < members.size() && group.size() < kMembersPerRun && nameBytes < kNameBytesPerRun) {
      qint64 const size = qMax(largest, members.at(next).declaredSize);
      if (size > remaining || (group.size() + 1) * size > remaining)
        break;
      largest = size;
      group.append(members.at(next++));
      nameBytes += group.last().name.toUtf8().size();
    }
    if (group.isEmpty())
      return tooLarge();
    if (UnzipMembers(zipFile, destination, group, remaining / group.size(), deadline, cancel, reason, failedRun))
      continue;
    if (group.size() == 1 || (cancel && cancel->load()) || deadline.hasExpired())
      return false;
    for (Member const& member : group)
      if (IsSafeMemberName(member.name))
        QFile::remove(destination + "/" + member.name); // what the failed run left of it
    for (Member const& member : group) {
      qint64 const left = bound - FilesSize(destination);
      if (member.declaredSize > left)
        return tooLarge();
      if (!UnzipMembers(zipFile, destination, {member}, left, deadline, cancel, reason, failedRun))
        return false;
    }
  }
  return true;
}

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
                            ProcessRunner::kNoTimeout);
}

bool Unzip(QString const& zipFile, QString const& destination, QString& reason, int timeoutMs,
           std::atomic<bool> const* cancel, std::optional<ProcessResult>* failedRun)
{
  QDeadlineTimer const deadline(timeoutMs);
  std::optional<ProcessResult> run;
  bool const unpacked = UnzipWithinBound(zipFile, destination, reason, deadline, cancel, run);
  if (failedRun)
    *failedRun = unpacked ? std::nullopt : run;
  RemoveUnsafeEntries(destination);
  if (unpacked)
    return true;
  CLASS_UTILS::EmptyDir(destination);
  return false;
}

ProcessResult Sync()
{
  return ProcessRunner::Run(QStringLiteral("sync"), {}, QString(), ProcessRunner::kNoTimeout);
}

bool CheckMembers(QString const& zipFile, QString& reason, int timeoutMs)
{
  QList<Member> members;
  if (!ListMembers(zipFile, members, QDeadlineTimer(timeoutMs), nullptr, kMaxMembers)) {
    reason = QStringLiteral("the archive's member list cannot be read");
    return false;
  }
  if (members.size() > kMaxMembers) {
    reason = QStringLiteral("it holds %1 members, more than the %2 a backup may hold")
                 .arg(QString::number(members.size()), QString::number(kMaxMembers));
    return false;
  }
  qint64 const unpacked = UnpackedSize(zipFile, timeoutMs);
  if (unpacked < 0 || unpacked > MaxUnpackedBytes()) {
    reason = unpacked < 0 ? QStringLiteral("its unpacked size cannot be read")
                          : QStringLiteral("it unpacks to %1 bytes, more than the %2 a backup may hold")
                                .arg(QString::number(unpacked), QString::number(MaxUnpackedBytes()));
    return false;
  }
  for (Member const& member : members) {
    if (!IsSafeMemberName(member.name)) {
      reason = QStringLiteral("member \"%1\" would leave its folder").arg(member.name);
      return false;
    }
  }
  // Only plain files and folders may be unpacked.
  for (Member const& member : members) {
    if (member.kind != '-' && member.kind != 'd') {
      reason = QStringLiteral("member \"%1\" is not a plain file or folder").arg(member.name);
      return false;
    }
  }
  return true;
}

qint64 UnpackedSize(QString const& zipFile, int timeoutMs, std::atomic<bool> const* cancel)
{
  ProcessResult const listing =
      ProcessRunner::Run(QStringLiteral("unzip"), {"-Z", "-t", zipFile}, QString(), timeoutMs, QByteArray(), cancel);
  return listing.ok() ? ZipListing::UnpackedSize(listing.standardOutput) : -1;
}

bool FitsIn(QString const& zipFile, QString const& destination, QString& reason, int timeoutMs)
{
  qint64 const unpacked = UnpackedSize(zipFile, timeoutMs);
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
  ArchiveTree::Sweep(folder, {ArchiveTree::Unsafe::Removed, ArchiveTree::Links::Unsafe});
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
