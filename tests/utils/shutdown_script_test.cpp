/*
 * Checks how CLASS_UTILS::ShutdownVirtualMachine runs the script named by the shutdownScript key
 * of a settings file. Each test writes, into a fresh temporary folder, a script that records in a
 * marker file that it ran. The marker's presence and text show whether the script ran, under which
 * shell and with how many arguments. The return value and the optional reason text show what the
 * caller is told.
 */
#include "support/test_files.h"
#include "utils/file_bounds.h"
#include "utils/utils.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

class ShutdownScript : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The script writes "ran" and $#, the argument count, so the marker reads "ran 0" only when
    // the script was started with no arguments; the marker path is single-quoted for the shell.
    ASSERT_TRUE(m_folder.isValid());
    // No interpreter line and no execute bit: the script is handed to /bin/sh.
    ASSERT_TRUE(WriteFile(script(), "echo \"ran $#\" > '" + marker().toUtf8() + "'\n"));
  }

  // The blank in the name checks that the path reaches the shell as one word, not two.
  QString script() const { return m_folder.path() + "/shutdown script.sh"; }
  QString marker() const { return m_folder.path() + "/marker"; }
  QString settings() const { return m_folder.path() + "/settings.ini"; }

  QTemporaryDir m_folder;
};

} // namespace

TEST_F(ShutdownScript, RunsTheConfiguredScriptThroughTheShell)
{
  // The key stands at the top of the file, outside any group, with the script's absolute path as
  // its whole value.
  ASSERT_TRUE(WriteFile(settings(), "shutdownScript=" + script().toUtf8() + "\n"));
  EXPECT_TRUE(CLASS_UTILS::ShutdownVirtualMachine(settings()));
  QFile marker(this->marker());
  ASSERT_TRUE(marker.open(QIODevice::ReadOnly));
  EXPECT_EQ(marker.readAll(), "ran 0\n");
}

TEST_F(ShutdownScript, AnInterpreterLineChoosesTheInterpreter)
{
  // Arrays and [[ ]] are bash features, so the marker's text depends on bash, named by the first
  // line, running the script.
  ASSERT_TRUE(WriteFile(script(), "#!/bin/bash\nparts=(ran bash)\n[[ -n ${parts[1]} ]] && echo \"${parts[*]}\" > '" +
                                      marker().toUtf8() + "'\n"));
  ASSERT_TRUE(WriteFile(settings(), "shutdownScript=" + script().toUtf8() + "\n"));
  QFile::setPermissions(script(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  // Without its execute bit such a file cannot be run: the caller hears of it.
  EXPECT_FALSE(CLASS_UTILS::ShutdownVirtualMachine(settings()));
  // A script that could not be started leaves no marker behind.
  EXPECT_FALSE(QFileInfo::exists(marker()));

  QFile::setPermissions(script(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  EXPECT_TRUE(CLASS_UTILS::ShutdownVirtualMachine(settings()));
  QFile marker(this->marker());
  ASSERT_TRUE(marker.open(QIODevice::ReadOnly));
  EXPECT_EQ(marker.readAll(), "ran bash\n");
}

TEST_F(ShutdownScript, RunsNothingWithoutAValidScriptFile)
{
  struct Case {
    char const* label;
    QByteArray settingsText; // empty: no settings file
  };
  Case const cases[] = {
      {"no settings file", ""},
      {"no key", "slowPerformance=true\n"},
      {"empty value", "shutdownScript=\n"},
      {"missing file", "shutdownScript=" + m_folder.path().toUtf8() + "/missing.sh\n"},
      {"arguments appended", "shutdownScript=" + script().toUtf8() + " now\n"},
      {"a folder", "shutdownScript=" + m_folder.path().toUtf8() + "\n"},
      {"key in a group", "[General2]\nshutdownScript=" + script().toUtf8() + "\n"},
  };
  for (Case const& row : cases) {
    SCOPED_TRACE(row.label);
    // The file is removed first so that a row with empty text really has no settings file, rather
    // than the one left by the previous row.
    QFile::remove(settings());
    if (!row.settingsText.isEmpty()) {
      ASSERT_TRUE(WriteFile(settings(), row.settingsText));
    }
    EXPECT_TRUE(CLASS_UTILS::ShutdownVirtualMachine(settings())); // nothing named is no failure
    EXPECT_FALSE(QFileInfo::exists(marker()));
  }
}

// A settings file that stands there but is not read names no script; the caller hears why.
TEST_F(ShutdownScript, ASettingsFileThatIsNotReadRunsNothingAndSaysWhy)
{
  QByteArray const text = "shutdownScript=" + script().toUtf8() + "\n";
  // Padding with new lines brings the file to exactly kIniFile + 1 bytes, one past the bound,
  // while the key line stays first and well formed; with a 60-byte key line, kIniFile + 1 - 60 new
  // lines follow it.
  ASSERT_TRUE(WriteFile(settings(), text + QByteArray(FileBounds::kIniFile + 1 - text.size(), '\n')));
  QString notRead;
  EXPECT_TRUE(CLASS_UTILS::ShutdownVirtualMachine(settings(), &notRead));
  EXPECT_FALSE(QFileInfo::exists(marker()));
  EXPECT_EQ(notRead,
            QStringLiteral("holds %1 bytes, more than %2").arg(FileBounds::kIniFile + 1).arg(FileBounds::kIniFile));

  // The same key line without padding is within the bound, so this time the script runs and no
  // reason is given.
  ASSERT_TRUE(WriteFile(settings(), text));
  notRead.clear();
  EXPECT_TRUE(CLASS_UTILS::ShutdownVirtualMachine(settings(), &notRead));
  EXPECT_TRUE(QFileInfo::exists(marker()));
  EXPECT_TRUE(notRead.isEmpty()) << notRead.toStdString();
}
