/*
 * Reads an INI key through InstallPaths and, when the reader reports a reason the file was not
 * read, traces it with the file and key before returning the value.
 */
#include "traces/traced_ini.h"

#include "traces/trace_format.h"
#include "traces/traces.h"
#include "utils/install_paths.h"

namespace TracedIni
{

QVariant ReadKey(QString const& path, QString const& key, QVariant const& keyMissing, QVariant const& fileMissing)
{
  QString notRead;
  QVariant const value = InstallPaths::ReadIniKey(path, key, keyMissing, fileMissing, &notRead);
  TellNotRead(path, key, notRead);
  return value;
}

void TellNotRead(QString const& path, QString const& key, QString const& reason)
{
  // An empty reason means the file was read, so no trace is written.
  if (reason.isEmpty())
    return;
  KY_TRACE_ERROR("The file " + TraceFormat::EscapeControlCharacters(path) + " " + reason +
                 ": it is not read, and its key \"" + key + "\" reads as absent");
}

} // namespace TracedIni
