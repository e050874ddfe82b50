#pragma once

// Update packages made the way a maker makes them: a folder packed with the tar tool,
// encrypted with the openssl tool under the published key.

#include "support/test_files.h"
#include "utils/process_runner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

class UpdatePackageBuilder
{
public:
  static constexpr char const* kKeyHex = "3f8a1c6e94b27d05e8c3a9f160b4d27e5c81f03a9d6e4b72c05f18e3a7d94b26";
  static constexpr char const* kIvHex = "b59e07c3d1f84a26e37c90b5a1d4f862";

  QString stage() const { return m_stage.path(); }

  void AddFile(QString const& name, QByteArray const& content, bool executable = false)
  {
    QString const path = stage() + "/" + name;
    ASSERT_TRUE(WriteFile(path, content));
    if (executable) {
      ASSERT_TRUE(QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                                  QFileDevice::ExeOther));
    }
    m_members.append(name);
  }
  // A program that ends with that exit code and leaves "ran.txt" with its arguments behind.
  void AddProgram(int exitCode, QString const& name = "Varudududu_Updater")
  {
    AddFile(name, QString("#!/bin/sh\necho \"$@\" > ran.txt\nexit %1\n").arg(exitCode).toUtf8(), true);
  }
  void AddFolder(QString const& name)
  {
    QDir().mkpath(stage() + "/" + name);
    m_members.append(name);
  }
  void AddLink(QString const& name, QString const& target)
  {
    ASSERT_TRUE(QFile::link(target, stage() + "/" + name));
    m_members.append(name);
  }
  void AddHardLink(QString const& name, QString const& existingMember)
  {
    ASSERT_EQ(::link(QFile::encodeName(stage() + "/" + existingMember).constData(),
                     QFile::encodeName(stage() + "/" + name).constData()),
              0);
    m_members.append(name);
  }
  void AddDevice(QString const& name)
  {
    ProcessResult const made = ProcessRunner::Run("mknod", {stage() + "/" + name, "c", "1", "3"}, QString(), 10000);
    ASSERT_TRUE(made.ok()) << made.standardError.toStdString();
    m_members.append(name);
  }
  // A file of that size that takes no room: packed as a sparse member.
  void AddSparseFile(QString const& name, qint64 size)
  {
    QFile file(stage() + "/" + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(size));
    m_members.append(name);
    m_options.append("--sparse");
  }
  // Every member stored with that modification time (seconds since the epoch).
  void SetModificationTime(qint64 seconds) { m_options.append("--mtime=@" + QString::number(seconds)); }
  // Stores the member under another name, exactly as given ("../x", "/tmp/x").
  void Rename(QString const& member, QString const& storedName)
  {
    m_transforms.append("s,^" + member + "$," + storedName + ",");
  }
  // Stores hard links to the member as links to another name, the member itself unchanged.
  void RetargetHardLinks(QString const& member, QString const& storedTarget)
  {
    m_transforms.append("s,^" + member + "$," + storedTarget + ",hRS");
  }

  // The gzip tar alone.
  bool WriteArchive(QString const& archive) const
  {
    QStringList arguments = {"-czf", archive, "-C", stage(), "--absolute-names"};
    arguments << m_options;
    for (QString const& transform : m_transforms)
      arguments << "--transform" << transform;
    arguments << "--" << m_members;
    ProcessResult const result = ProcessRunner::Run("tar", arguments, QString(), 10000);
    EXPECT_TRUE(result.ok()) << result.standardError.toStdString();
    return result.ok();
  }
  static bool Encrypt(QString const& plain, QString const& package)
  {
    ProcessResult const result = ProcessRunner::Run(
        "openssl", {"enc", "-aes-256-cbc", "-K", kKeyHex, "-iv", kIvHex, "-in", plain, "-out", package}, QString(),
        10000);
    EXPECT_TRUE(result.ok()) << result.standardError.toStdString();
    return result.ok();
  }
  bool WritePackage(QString const& package) const
  {
    QString const archive = m_scratch.path() + "/archive.tar.gz";
    return WriteArchive(archive) && Encrypt(archive, package);
  }

private:
  QTemporaryDir m_stage;
  QTemporaryDir m_scratch;
  QStringList m_members;
  QStringList m_transforms;
  QStringList m_options;
};
