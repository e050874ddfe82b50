#pragma once

// The Tarnivox exporter: one encrypted ".kyc" archive per request, holding "package.xml"
// and one zip per selected category, offered in the downloads folder of the web folder.

#include "backup/tarnivox/import_export_tarnivox.h"

class CLASS_EXPORT_TARNIVOX : public CLASS_IMPORT_EXPORT_TARNIVOX
{
  Q_OBJECT

public:
  CLASS_EXPORT_TARNIVOX(CLASS_MODEL_VARIABLES_MANAGER* manager, QString const& root);
  ~CLASS_EXPORT_TARNIVOX() override;

  // The archive's name, or the empty text (with a trace) when no archive reached the
  // downloads folder.
  QString ExportPlatforms(int const& mask) override;

  QString FormatExportArchiveName();
  QString GetDeviceName();

  bool ExportVarMemory();
  bool ExportVarMemoryXml(QString const& folder);
  bool CreatePackageXmlForExport(QString const& name, int const& mask);
  bool CreateCryptedExportArchive(QString const& name);
  bool ExportLogs() { return true; }
  bool ExportStatistics() { return true; }
  bool ExportStillLib();
  bool ExportSnapshots();
  bool ExportEdidLib();
  bool ExportPlumox();

  QString const& GetExportWorkingFolder() const { return m_exportFolder; }
  QString const& GetDownloadsFolder() const { return m_downloadsFolder; }

private:
  // Zips one category's web folder into the working folder.
  bool ExportCategory(unsigned int fileType, QString const& label);
  // Element 0 of a variable as text; empty when the variable does not exist.
  QString VariableText(QString const& name);

  QString m_exportFolder;
  QString m_downloadsFolder;
};
