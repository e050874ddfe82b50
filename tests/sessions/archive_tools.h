#pragma once

// Session archives made and opened with the command-line tools (GNU tar and
// "openssl enc"), the way another installation or a person would, to check that ours are
// the same files.

#include "utils/archive_key.h"
#include "utils/process_runner.h"

#include <QDir>
#include <QFile>
#include <QStringList>

// The key and IV on openssl's command line, in hexadecimal.
inline QStringList OpensslKeyArguments(ArchiveKey const& key)
{
  return {"-K", QString::fromLatin1(key.key.toHex()), "-iv", QString::fromLatin1(key.iv.toHex())};
}

inline bool RunTool(QString const& program, QStringList const& arguments, QString const& workingFolder = QString())
{
  return ProcessRunner::Run(program, arguments, workingFolder, 30000).ok();
}

// tar -czf in `folder` of the given members (default: "Sessions"), then openssl enc into
// `archive`.
inline bool MakeArchiveWithTools(QString const& folder, QString const& archive,
                                 QStringList const& members = {"Sessions"}, QStringList const& tarOptions = {},
                                 ArchiveKey const& archiveKey = ArchiveKey())
{
  QStringList const key = OpensslKeyArguments(archiveKey);
  QString const packed = folder + "/packed.tar.gz";
  return RunTool("tar", QStringList{"-czf", packed} + tarOptions + members, folder) &&
         RunTool("openssl", QStringList{"enc", "-aes-256-cbc"} + key + QStringList{"-in", packed, "-out", archive}) &&
         QFile::remove(packed);
}

// openssl enc -d of an archive into a gzip tar file.
inline bool DecryptWithTools(QString const& archive, QString const& packed)
{
  return RunTool("openssl", QStringList{"enc", "-aes-256-cbc"} + OpensslKeyArguments(ArchiveKey()) +
                                QStringList{"-in", archive, "-out", packed, "-d"});
}

// The member names of a gzip tar file, one per line as tar lists them.
inline QStringList TarMembers(QString const& packed)
{
  ProcessResult const result = ProcessRunner::Run("tar", {"-tzf", packed}, QString(), 30000);
  return result.ok() ? QString::fromUtf8(result.standardOutput).split('\n', Qt::SkipEmptyParts) : QStringList();
}
