#pragma once

// The DAX family's backup objects. They do no work of their own: each operation forwards
// the request to the device-configuration worker as a queued signal and answers at once;
// the worker reports through the device's configuration variables.

#include "backup/import_export_platforms.h"

class CLASS_IMPORT_EXPORT_DAX : public CLASS_IMPORT_EXPORT_PLATFORMS
{
  Q_OBJECT

public:
  explicit CLASS_IMPORT_EXPORT_DAX(CLASS_MODEL_VARIABLES_MANAGER* manager);
  ~CLASS_IMPORT_EXPORT_DAX() override;

  int ImportUnpackPlatforms(QString const& path, QString& info) override;
  bool ApplyImportPlatforms(int const& userFileType, int const& plumoxFileType, int const& varMemoryFileType) override;
  bool CancelImportPlatforms() override;
  QString ExportPlatforms(int const& mask) override;
};

class CLASS_EXPORT_DAX : public CLASS_IMPORT_EXPORT_DAX
{
  Q_OBJECT

public:
  // Binds the export's variables; the path is not used.
  CLASS_EXPORT_DAX(CLASS_MODEL_VARIABLES_MANAGER* manager, QString const& path);

  QString ExportPlatforms(int const& mask) override;
  bool ExportsInBackground() const override { return true; }
};

class CLASS_IMPORT_DAX : public CLASS_IMPORT_EXPORT_DAX
{
  Q_OBJECT

public:
  // Binds the import's variables; the path is not used.
  CLASS_IMPORT_DAX(CLASS_MODEL_VARIABLES_MANAGER* manager, QString const& path);

  // The archive is the one xCFG_IMPORT_PATH names, not path.
  int ImportUnpackPlatforms(QString const& path, QString& info) override;
  bool ApplyImportPlatforms(int const& userFileType, int const& plumoxFileType, int const& varMemoryFileType) override;
  bool CancelImportPlatforms() override;
};
