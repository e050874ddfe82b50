#pragma once

#include "support/temp_install.h"
#include "traces/traces.h"

#include <QString>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

// A fresh installation with its Logs folder, a named trace thread and the main thread named
// "THREAD_MAIN", as at start-up. Tear-down releases the writer and joins the trace thread,
// so the next test starts from an uninitialised library.
class TraceLogTest : public ::testing::Test
{
protected:
  static constexpr char const* kApp = "SimApp";

  void SetUp() override;
  void TearDown() override;

  QString logRoot() const { return m_install.install() + "/Logs"; }
  QString appFolder() const { return logRoot() + "/" + kApp; }

  // Initialises into the installation's log root, enables tracing, starts the trace thread.
  void startTraces(unsigned int threshold = 10300, void (*counterCallBack)(unsigned int) = nullptr,
                   unsigned int (*runNumberProvider)() = nullptr);

  // Log files of one kind ("INFO" or "ERROR") in the application folder, oldest run and
  // rotation first; the CURRENT links are left out.
  QStringList logFiles(QString const& kind) const;
  // Waits (bounded) until the files of the kind hold the given number of lines altogether.
  bool waitForLines(QString const& kind, int count) const;
  // The lines of a file without their "\n"; a file not ending in "\n" adds a marker line.
  static QStringList readLines(QString const& path);
  // The message part of each line of a file (what follows "][M]" or "][V]").
  static QStringList messages(QString const& path);

  TempInstall m_install;
  QThread m_traceThread;

private:
  QString m_mainThreadName;
};
