#pragma once

// The log export: every log folder packed, with a "package.xml" describing the package,
// into one zip archive, either placed as it is (carried by a device-configuration export)
// or encrypted into a ".kyc" file for the front-end's log download.

#include "utils/archive_key.h"

#include <QDir>
#include <QObject>
#include <QString>

class QThread;

class CLASS_TRACES_EXPORT : public QObject
{
  Q_OBJECT

public:
  explicit CLASS_TRACES_EXPORT(QString const& logRoot, QObject* parent = nullptr);

  // The plain package "VADadedozir_BackupFile_<card id>_<date>.zip" moved into the folder.
  bool ExportLogs(QString const& i_ExportLogsPath, unsigned int cardId, unsigned short deviceCode,
                  unsigned int updaterVersion, unsigned short variablesVersion);

  // Deletes every "*.kyc" file of the folder but the one named i_KeptFileName.
  void RemoveOthersExportLogsFile(QString const& i_ExportLogsPath, QString const& i_KeptFileName);

  // Tests may encrypt under another key; the program keeps the published one.
  void SetArchiveKey(ArchiveKey const& key) { m_key = key; }

public slots:
  // Deletes every "*.kyc" file of the folder (earlier log downloads).
  void RemoveOthersExportLogsFile(QString const& i_ExportLogsPath);
  // The encrypted package "VADadedozir_BackupFile_0_<date>.kyc" placed into the folder;
  // i_ExportLogsFileName receives its bare name as soon as it is known.
  bool ExportLogs(QString const& i_ExportLogsPath, QString const& i_SimulatorVersion, QString& i_ExportLogsFileName);

private:
  struct PackageDescription {
    unsigned short deviceCode = 0;
    unsigned int cardId = 0;
    unsigned int updaterVersion = 0;
    unsigned int variablesVersion = 0;
  };

  // Builds the zip in workFolder and returns its path, or an empty text on failure.
  QString BuildZip(QString const& workFolder, QString const& baseName, PackageDescription const& description) const;

  QDir m_logRoot;
  ArchiveKey m_key;
};

// The program's one export object (created by the trace start-up); null before it.
extern CLASS_TRACES_EXPORT* TracesExportObj;

// Replaces the export object by one for that log root, living in that thread (may be null).
void TRACES_InitExport(QString const& logRoot, QThread* thread);

// The front-end's log download: a new package built in the folder, then the earlier ".kyc"
// packages there removed. False when there is no export object or the export failed (the
// earlier packages then stay).
bool TRACES_ExportLogs(QString const& i_ExportLogsPath, QString const& i_SimulatorVersion,
                       QString& i_ExportLogsFileName);

// Writes the package description. False when the file cannot be written.
bool WritePackageXml(QString const& path, QString const& zipName, unsigned short fileType, unsigned short deviceCode,
                     unsigned int cardId, unsigned int version, unsigned int variablesVersion);

// "a.b.c" -> a << 24 | b << 16 | c, with bit 31 set for a beta ("c" ending in b or B).
// Parts are not range-checked. 0 with an error trace when the text is not three parts.
unsigned int EncodeUpdaterVersion(QString const& version);
