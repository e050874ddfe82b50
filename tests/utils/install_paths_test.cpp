#include "support/temp_install.h"
#include "utils/install_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(InstallPaths, FoldersDeriveFromTheInstallationFolder)
{
  TempInstall install;
  ASSERT_TRUE(install.isValid());
  EXPECT_EQ(InstallPaths::InstallFolder(), install.install());
  EXPECT_EQ(InstallPaths::PartitionFolder(), install.partition());
  EXPECT_EQ(InstallPaths::LogRoot(), install.install() + "/Logs");
  EXPECT_EQ(InstallPaths::SessionsFolder(), install.partition() + "/resources/Sessions");
}

TEST(InstallPaths, WebRootDefaultsAndMoves)
{
  qunsetenv(InstallPaths::kWebRootEnv);
  EXPECT_EQ(InstallPaths::WebRoot(), "/media/hdb1/html");
  qputenv(InstallPaths::kWebRootEnv, "/tmp/web");
  EXPECT_EQ(InstallPaths::WebRoot(), "/tmp/web");
  qunsetenv(InstallPaths::kWebRootEnv);
}

TEST(InstallPaths, PrivateTempFolderIsOwnerOnlyAndRefusesLinks)
{
  QTemporaryDir tmp;
  QByteArray const previous = qgetenv("TMPDIR");
  qputenv("TMPDIR", tmp.path().toLocal8Bit());
  QString const folder = InstallPaths::PrivateTempFolder("work");
  ASSERT_EQ(folder, tmp.path() + "/work");
  EXPECT_EQ(QFileInfo(folder).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
  ASSERT_TRUE(QFile::link(tmp.path(), tmp.path() + "/link"));
  EXPECT_TRUE(InstallPaths::PrivateTempFolder("link").isEmpty());
  qputenv("TMPDIR", previous);
}
