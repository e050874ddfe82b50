#pragma once

#include <QString>
#include <QVariant>

// The program's INI files read key by key (settings.ini, version.ini, an update package's
// version.ini, a sessions archive's archive.ini), with what the reader does not take told
// in the error log. A file that stands at its name but is not read (no regular file, or one
// beyond FileBounds::kIniFile) gives no keys, which then read as absent: each such read
// says why, once, naming the file and the key.
namespace TracedIni
{

// InstallPaths::ReadIniKey, with that trace.
QVariant ReadKey(QString const& path, QString const& key, QVariant const& keyMissing = QVariant(),
                 QVariant const& fileMissing = QVariant());

// The trace alone, for a reader that learnt why the file was not read: "The file <path>
// <reason>: it is not read, and its key <key> reads as absent". Nothing when `reason` is
// empty.
void TellNotRead(QString const& path, QString const& key, QString const& reason);

} // namespace TracedIni
