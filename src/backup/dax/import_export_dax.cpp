/*
 * Gives the DAX family's backup objects, whose work is done by the device-configuration worker.
 * The shared base refuses every operation: unpacking returns 255 with an invalid-package text,
 * applying and cancelling return false, and exporting returns an empty string. The export and
 * import subclasses bind their variables at construction, tracing a failed binding. Each of their
 * operations becomes a request signal with no variable, SRC_EXTERN_REF and index 0. Their answers
 * come back at once, so 0 or true says only that the request was sent.
 */
#include "backup/dax/import_export_dax.h"

#include "backup/dax/serializer_export.h"
#include "backup/dax/serializer_import.h"
#include "traces/traces.h"

CLASS_IMPORT_EXPORT_DAX::CLASS_IMPORT_EXPORT_DAX(CLASS_MODEL_VARIABLES_MANAGER* manager)
    : CLASS_IMPORT_EXPORT_PLATFORMS(manager)
{
}

CLASS_IMPORT_EXPORT_DAX::~CLASS_IMPORT_EXPORT_DAX() = default;

int CLASS_IMPORT_EXPORT_DAX::ImportUnpackPlatforms(QString const&, QString& info)
{
  info = QStringLiteral("package file is not valid");
  return 255;
}

bool CLASS_IMPORT_EXPORT_DAX::ApplyImportPlatforms(int const&, int const&, int const&)
{
  return false;
}

bool CLASS_IMPORT_EXPORT_DAX::CancelImportPlatforms()
{
  return false;
}

QString CLASS_IMPORT_EXPORT_DAX::ExportPlatforms(int const&)
{
  return QString();
}

CLASS_EXPORT_DAX::CLASS_EXPORT_DAX(CLASS_MODEL_VARIABLES_MANAGER* manager, QString const&)
    : CLASS_IMPORT_EXPORT_DAX(manager)
{
  if (!SERIALIZER_ExportFct_StartupInit(manager))
    KY_TRACE_ERROR(QStringLiteral("Error during initialization of SERIALIZER_ExportFct."));
}

QString CLASS_EXPORT_DAX::ExportPlatforms(int const& mask)
{
  emit SIGNAL_ExportRequest(nullptr, SRC_EXTERN_REF, 0, QVariant(mask));
  return QString();
}

CLASS_IMPORT_DAX::CLASS_IMPORT_DAX(CLASS_MODEL_VARIABLES_MANAGER* manager, QString const&)
    : CLASS_IMPORT_EXPORT_DAX(manager)
{
  if (!SERIALIZER_ImportFct_StartupInit(manager))
    KY_TRACE_ERROR(QStringLiteral("Error during initialization of SERIALIZER_ImportFct."));
}

int CLASS_IMPORT_DAX::ImportUnpackPlatforms(QString const&, QString&)
{
  emit SIGNAL_ImportExtractRequest(nullptr, SRC_EXTERN_REF, 0, QVariant(1));
  return 0;
}

bool CLASS_IMPORT_DAX::ApplyImportPlatforms(int const& userFileType, int const&, int const&)
{
  // userFileType is sent as the request value; the two other file types are not used.
  emit SIGNAL_ImportRequest(nullptr, SRC_EXTERN_REF, 0, QVariant(userFileType));
  return true;
}

bool CLASS_IMPORT_DAX::CancelImportPlatforms()
{
  emit SIGNAL_ImportExtractCancelRequest(nullptr, SRC_EXTERN_REF, 0, QVariant(true));
  return true;
}
