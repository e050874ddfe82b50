/*
 * Each session test gets a fresh temporary installation whose sessions folder starts as a copy of
 * the fixture sessions. The store is set on that partition before the test body runs.
 */
#pragma once

#include "sessions/sessions_manager.h"

#include "support/temp_install.h"
#include "support/test_files.h"
#include "support/trace_capture.h"
#include "utils/install_paths.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

// A temporary installation whose partition holds the fixture sessions, and a store set on
// that partition.
class SessionStore : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(install.isValid());
    ASSERT_TRUE(CopyTreeForTest(QStringLiteral(VDD_FIXTURES_DIR) + "/sessions/Sessions", sessionsFolder()));
    store.SetPartitionPath(InstallPaths::PartitionFolder());
  }

  QString sessionsFolder() const { return install.partition() + "/resources/Sessions"; }
  QString sessionFolder(QString const& name) const { return sessionsFolder() + "/" + name; }
  QString informationFile(QString const& name) const { return sessionFolder(name) + "/SessionInformationsFile.json"; }

  TempInstall install;
  // Declared before the store, so it is built before it and destroyed after it, and it catches
  // traces from the store's whole life.
  TraceCapture traces;
  CLASS_SIMULATOR_SESSIONS_MANAGER store;
};
