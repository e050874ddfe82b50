#include "traces/worker_deport.h"

#include "traces/trace_files.h"
#include "traces/trace_format.h"

#include <QDateTime>
#include <QDir>

#include <cstdio>

namespace
{
// The label of the lines the writer writes on its own account.
QString const kOwnLabel = QStringLiteral("TRACES_DEPORT");
} // namespace

CLASS_WORKER_DEPORT::CLASS_WORKER_DEPORT(QString const& folder, QString const& name, QObject* parent)
    : CLASS_WORKER(folder, QString(), QString(), parent), m_name(name), m_folder(folder)
{
  m_enabled = InitTrace();
}

bool CLASS_WORKER_DEPORT::InitTrace()
{
  if (!QDir().mkpath(m_folder)) {
    std::fprintf(stderr, "Can't create directory %s for trace\n", QDir(m_folder).absolutePath().toUtf8().constData());
    return false;
  }
  QString const run = TraceFormat::PaddedNumber(TraceFiles::NextRunNumber(m_folder), 8);
  QString const errorPath = m_folder + "/" + TraceFormat::GetTraceFileName(run + "_ERROR_");
  QString const infoPath = m_folder + "/" + TraceFormat::GetTraceFileName(run + "_INFO_");
  // Both files are started here, so the information file is ready as soon as this succeeds.
  QString const firstLine = BuildLine(m_name + " PROGRAM START", kOwnLabel);
  if (!TraceFiles::WriteFirstLines(errorPath, infoPath, firstLine, StartedAnewLine(), true))
    return false;
  SwitchToNewFile(infoPath, errorPath);
  TraceFiles::RelinkCurrent(m_folder, errorPath, infoPath);
  return true;
}

QString CLASS_WORKER_DEPORT::StartedAnewLine() const
{
  return BuildLine(TraceFiles::StartedAnewText(), kOwnLabel);
}

void CLASS_WORKER_DEPORT::WriteTraceError(QString const& text, QString const& label)
{
  if (m_enabled)
    CLASS_WORKER::WriteTraceError(BuildLine(text, label));
}

void CLASS_WORKER_DEPORT::WriteTraceInfo(QString const& text, QString const& label)
{
  if (m_enabled)
    CLASS_WORKER::WriteTraceInfo(BuildLine(text, label));
}

QString CLASS_WORKER_DEPORT::BuildLine(QString const& text, QString const& label)
{
  // Escaped so that one call stays one line, whatever the caller passes.
  return "[" + TraceFormat::ConvertToTraceFormatTime(QDateTime::currentMSecsSinceEpoch()) + "][" +
         TraceFormat::EscapeControlCharacters(label) + "][M]" + TraceFormat::EscapeControlCharacters(text) + "\n";
}
