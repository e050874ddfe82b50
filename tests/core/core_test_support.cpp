/*
 * Builds the lab installation from the core fixture, reads the link script's call log, and splits
 * received bytes into lines.
 */
#include "core_test_support.h"

#include <QFile>

LabInstall::LabInstall()
{
  // The installation is valid only if the temporary folder exists and the whole fixture tree was
  // copied into it.
  m_valid =
      m_install.isValid() && CopyTreeForTest(QStringLiteral(VDD_FIXTURES_DIR "/core/partition"), m_install.partition());
}

QStringList LabInstall::linkCalls() const
{
  QFile log(program() + "/links.log");
  if (!log.open(QIODevice::ReadOnly))
    return {};
  QStringList calls;
  QStringList arguments;
  // The log holds one argument per line, and each call ends with "--": the lines "a", "b", "--"
  // give "a|b". Arguments after the last "--" are dropped.
  for (QString const& line : QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts)) {
    if (line == QLatin1String("--")) {
      calls << arguments.join('|');
      arguments.clear();
    } else {
      arguments << line;
    }
  }
  return calls;
}

QList<QByteArray> SplitLines(QByteArray const& bytes, QByteArray const& terminator)
{
  QList<QByteArray> lines;
  int start = 0;
  // Each terminator ends one line: "a\nb\nc" gives "a" and "b", and the unterminated "c" is left
  // out.
  for (int end = bytes.indexOf(terminator); end >= 0; end = bytes.indexOf(terminator, start)) {
    lines << bytes.mid(start, end - start);
    start = end + terminator.size();
  }
  return lines;
}
