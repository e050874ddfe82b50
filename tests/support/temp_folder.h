#pragma once

// A test with a temporary folder of its own, removed with the test.

#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class TempFolderTest : public ::testing::Test
{
protected:
  void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }
  QString path(QString const& name) const { return m_folder.path() + "/" + name; }
  // Everything in the folder, hidden entries included: what a failure may have left.
  QStringList entries() const
  {
    return QDir(m_folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  }

  QTemporaryDir m_folder;
};
