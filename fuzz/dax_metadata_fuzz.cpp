// Arbitrary contents for what a DAX archive brings before it is unpacked and right after:
// zipnote's listing with the archive comment (the metadata JSON) and the unpacked
// "package.json". Input: the listing and package.json separated by a line of "%%".

#include "fuzz_support.h"
#include "fuzz_targets.h"

#include "backup/dax/dax_common_functions.h"
#include "backup/dax/serializer_import.h"
#include "backup/dax/version_helpers.h"

#include <QDir>

int FuzzDaxMetadata(uint8_t const* data, size_t size)
{
  FuzzEnsureApplication();
  QList<QByteArray> const parts = FuzzSplitParts(data, size);
  QByteArray const listing = parts.value(0);

  QByteArray const comment = SERIALIZER_CommonFct_GetMetadataComment(listing);
  QJsonObject const metadata = SERIALIZER_CommonFct_GetJsonObjectFromMetadata(listing);
  // No comment, no metadata.
  if (comment.isEmpty())
    FUZZ_CHECK(metadata.isEmpty());
  QByteArray const innerName = SERIALIZER_ImportFct_GetFileNameFromMetadata(listing);
  FUZZ_CHECK(innerName == innerName.simplified());
  SERIALIZER_ImportFct_CheckMetadataInfo(listing, QStringList());
  QString const standard =
      SERIALIZER_Helpers_GetInfoFromJsonObject(metadata, QStringLiteral("General"), QStringLiteral("ExportStandard"))
          .toString();
  SERIALIZER_Helpers_CompareVersions(QStringLiteral("01.00.00"), standard);
  SERIALIZER_Helpers_CompareVersions(standard, QString::fromUtf8(innerName));

  QString const folder = FuzzScratchFolder() + "/dax";
  QDir().mkpath(folder);
  FUZZ_CHECK(FuzzWriteFile(folder + "/package.json", parts.value(1)));
  SERIALIZER_ImportFct_CheckDataFromPackageFileInfo(folder + "/package.json", nullptr);
  return 0;
}

VDD_FUZZ_TARGET(FuzzDaxMetadata)
