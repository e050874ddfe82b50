/*
 * Implements the TraceLogTest fixture: names the threads as at start-up, starts and releases the
 * trace library around each test, and reads log files back for the checks.
 */
#include "trace_log_fixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

void TraceLogTest::SetUp()
{
  ASSERT_TRUE(m_install.isValid());
  // The main thread's name is saved and restored in TearDown, so later tests see it unchanged.
  m_mainThreadName = QThread::currentThread()->objectName();
  QThread::currentThread()->setObjectName("THREAD_MAIN");
  m_traceThread.setObjectName("THREAD_TRACES");
}

void TraceLogTest::TearDown()
{
  KyTracesRelease();
  m_traceThread.quit();
  m_traceThread.wait();
  QThread::currentThread()->setObjectName(m_mainThreadName);
}

void TraceLogTest::startTraces(unsigned int threshold, void (*counterCallBack)(unsigned int),
                               unsigned int (*runNumberProvider)())
{
  KyTracesInit(kApp, "Varudududu", QDir(logRoot()), &m_traceThread, nullptr, counterCallBack, threshold,
               runNumberProvider);
  KyTracesStart(false);
  m_traceThread.start();
}

QStringList TraceLogTest::logFiles(QString const& kind) const
{
  QDir const folder(appFolder());
  QStringList files;
  // The *_INFO_* filter leaves out CURRENT_INFO.log; sorting by name puts runs in order because
  // the numbers are zero-padded, and puts the base .log before .log.001.
  for (QString const& name : folder.entryList({"*_" + kind + "_*"}, QDir::Files, QDir::Name))
    files.append(folder.filePath(name));
  return files;
}

bool TraceLogTest::waitForLines(QString const& kind, int count) const
{
  // The trace thread writes behind the writers: on a loaded machine under the sanitizers
  // thousands of lines can take far longer than on a quiet one.
  QDeadlineTimer const deadline(60000);
  int total = 0;
  do {
    total = 0;
    for (QString const& file : logFiles(kind))
      total += readLines(file).size();
    // Reaching the count returns true only on an exact match, so extra lines fail at once.
    if (total >= count)
      return total == count;
    QThread::msleep(5);
  } while (!deadline.hasExpired());
  ADD_FAILURE() << "waited for " << count << " " << kind.toStdString() << " lines, found " << total;
  return false;
}

QStringList TraceLogTest::readLines(QString const& path)
{
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return {};
  QString const content = QString::fromUtf8(file.readAll());
  QStringList lines = content.split('\n');
  // A final newline leaves an empty last piece; without it the last line was cut short, and a
  // marker line makes the mismatch show.
  if (lines.last().isEmpty())
    lines.removeLast();
  else
    lines.append("<no final newline>");
  return lines;
}

QStringList TraceLogTest::messages(QString const& path)
{
  static QRegularExpression const prefix("^\\[\\d{13}\\]\\[[^\\]]*\\]\\[[MV]\\]");
  QStringList result;
  // Lines without the prefix, such as the marker, are kept whole.
  for (QString line : readLines(path))
    result.append(line.remove(prefix));
  return result;
}
