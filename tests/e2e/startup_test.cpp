/*
 * Tests for start-up: the version text read from version.ini in a given folder, the filtering of
 * host addresses shown to a browser, and a run on a host with only a loopback address. The last
 * test routes Qt messages into a file-scope list, arms a timer that would end any event loop with
 * code 42, calls Startup::Run with a fixed address list, then checks the console lines, the error
 * trace, the thread names and the error log file. It releases the trace system and its worker
 * thread at the end, so it owns that global state for its duration.
 */
#include "app/startup.h"
#include "support/temp_install.h"
#include "support/trace_capture.h"
#include "traces/traces.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

namespace
{

// Filled by the message handler, which gets no user pointer, so it lives at file scope; cleared
// before each use.
QStringList debugLines;
void CollectDebugLines(QtMsgType, QMessageLogContext const&, QString const& message)
{
  debugLines.append(message);
}

TEST(StartupVersion, ComesFromVersionIniBesideTheProgram)
{
  struct Row {
    char const* name;
    char const* content; // nullptr: no file
    char const* expected;
  };
  // A missing file gives the placeholder "XX.XX.XX", while a file without the key, or with an
  // empty value, gives an empty string.
  Row const rows[] = {
      {"no file", nullptr, "XX.XX.XX"},
      {"key present", "version=02.10.07\n", "02.10.07"},
      {"key in the general section", "[General]\nversion=1.0\n", "1.0"},
      {"key absent", "other=1\n", ""},
      {"empty value", "version=\n", ""},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    QTemporaryDir folder;
    if (row.content) {
      QFile file(folder.path() + "/version.ini");
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(row.content);
    }
    EXPECT_EQ(Startup::VersionText(folder.path()), row.expected);
  }
}

TEST(StartupAddresses, OnlyIpv4OtherThanLoopbackInListingOrder)
{
  QList<QHostAddress> const addresses = {QHostAddress("::1"),       QHostAddress("127.0.0.1"),
                                         QHostAddress("192.0.2.2"), QHostAddress("fe80::1"),
                                         QHostAddress("10.1.2.3"),  QHostAddress("2001:db8::5")};
  // Loopback and IPv6 addresses, link-local included, are dropped; the two IPv4 ones keep their
  // input order.
  EXPECT_EQ(Startup::BrowserAddresses(addresses), QStringList({"192.0.2.2", "10.1.2.3"}));
  EXPECT_TRUE(Startup::BrowserAddresses({QHostAddress("127.0.0.1"), QHostAddress("::1")}).isEmpty());
}

// A host without a usable address: two console lines, one error trace, exit code 1, and
// neither the gateway nor the event loop.
TEST(StartupWithoutNetwork, EndsWithCodeOneBeforeTheEventLoop)
{
  TempInstall install;
  ASSERT_TRUE(install.isValid());
  TraceCapture traces;
  debugLines.clear();
  QtMessageHandler const previous = qInstallMessageHandler(CollectDebugLines);
  // Should the loop run, this ends it with a code that fails the test.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, &guard, [] { QCoreApplication::exit(42); });
  guard.start(3000);

  int const code =
      Startup::Run(*QCoreApplication::instance(), [] { return QList<QHostAddress>{QHostAddress("127.0.0.1")}; });
  guard.stop();
  // Restored before any assertion can return early, so later tests print through the usual
  // handler.
  qInstallMessageHandler(previous);

  EXPECT_EQ(code, 1);
  int const version = debugLines.indexOf(QRegularExpression("^Simulator version: v.*"));
  ASSERT_EQ(version, 12); // three blank lines, six lines of art, three blank lines
  EXPECT_EQ(debugLines.mid(version + 1),
            QStringList({"", "There is a problem with the virtual network adapter, contact your network administrator.",
                         "Simulator is launched but you can not communicate with him."}));
  QString const message = "There is a problem with the virtual network adapter, contact your network administrator. "
                          "Simulator is launched but you can not communicate with him.";
  ASSERT_TRUE(traces.hasError(message));
  EXPECT_TRUE(traces.errors().last().contains(" vadadedozir_main() Line "));
  EXPECT_EQ(QThread::currentThread()->objectName(), "THREAD_MAIN");
  ASSERT_NE(TraceWorkerThread, nullptr);
  EXPECT_EQ(TraceWorkerThread->objectName(), "THREAD_TRACES");

  // The trace thread wrote the line before start-up returned.
  QFile errors(install.install() + "/Logs/Varudududu/CURRENT_ERROR.log");
  ASSERT_TRUE(errors.open(QIODevice::ReadOnly));
  QString const log = QString::fromUtf8(errors.readAll());
  EXPECT_TRUE(log.contains("][MAIN][M]")) << log.toStdString();
  EXPECT_TRUE(log.contains(message)) << log.toStdString();

  // Ends the trace system and deletes its thread, then nulls the global so no later code sees a
  // dangling pointer.
  KyTracesRelease();
  delete TraceWorkerThread;
  TraceWorkerThread = nullptr;
}

} // namespace
