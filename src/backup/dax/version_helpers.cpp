/*
 * Converts between packed version numbers and their "01.02.03" texts, and judges whether a version
 * text may be imported against a reference. SERIALIZER_Helpers_CompareVersions rests on
 * VersionFct_GetVersionToComparableInt. SERIALIZER_Helpers_CompareUpdaterVersion compares the text
 * form that VersionFct_GetVersiontoString builds. The JSON helpers read a member nested one group
 * deep, and the last function makes random hexadecimal names.
 */
#include "backup/dax/version_helpers.h"

#include "traces/traces.h"

#include <QRandomGenerator>
#include <QStringList>

namespace
{
// Pads to at least two digits but never cuts: a 16-bit field of 300 gives "300", so a text may
// have longer fields.
QString TwoDigits(unsigned int value)
{
  return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

unsigned int Decimal(QString const& text)
{
  bool ok = false;
  unsigned int const value = text.toUInt(&ok, 10);
  return ok ? value : 0u;
}

bool EndsWithBeta(QString const& text)
{
  return text.endsWith('b', Qt::CaseInsensitive);
}

// Removes every 'b' or 'B' anywhere in the text, not only the trailing one that EndsWithBeta
// tested.
QString WithoutBeta(QString text)
{
  return text.remove(QLatin1Char('b'), Qt::CaseInsensitive);
}
} // namespace

// The fields are 7, 8 and 16 bits wide and bit 31 adds the "B". For example, 0x81020003 gives
// "01.02.03B".
QString VersionFct_GetVersiontoString(unsigned int version)
{
  QString text =
      TwoDigits((version >> 24) & 0x7F) + "." + TwoDigits((version >> 16) & 0xFF) + "." + TwoDigits(version & 0xFFFF);
  if (version & 0x80000000u)
    text += QLatin1Char('B');
  return text;
}

QString VersionFct_GetFPGAVersiontoString(unsigned int version)
{
  return TwoDigits((version >> 24) & 0xFF) + "." + TwoDigits((version >> 16) & 0xFF) + "." +
         TwoDigits((version >> 8) & 0xFF) + "." + TwoDigits(version & 0xFF);
}

// Empty pieces are dropped, so "1..2.3" still has three fields. A field that is not decimal counts
// as 0. For example, "01.02.03B" gives 0x01020003 + 0x80000000 = 0x81020003.
unsigned int VersionFct_GetVersionToInt(QString const& version)
{
  QStringList const pieces = version.split('.', Qt::SkipEmptyParts);
  if (pieces.size() < 3) {
    KY_TRACE_ERROR("Version " + version + " does not respect naming convention");
    return 0xFFFFFFFFu;
  }
  bool const beta = EndsWithBeta(pieces.at(2));
  unsigned int value =
      (Decimal(pieces.at(0)) << 24) + (Decimal(pieces.at(1)) << 16) + Decimal(WithoutBeta(pieces.at(2)));
  if (beta)
    value += 0x80000000u;
  return value;
}

// A release adds 1 and a beta adds nothing, so "01.02.03" gives 0x01020004 and "01.02.03b" gives
// 0x01020003. Unlike VersionFct_GetVersionToInt, empty pieces are kept here.
unsigned int VersionFct_GetVersionToComparableInt(QString const& version)
{
  QStringList const pieces = version.split('.');
  if (pieces.size() < 3) {
    KY_TRACE_ERROR("Version " + version + " does not respect naming convention");
    return 0xFFFFFFFFu;
  }
  QString third = pieces.at(2);
  unsigned int release = 1;
  if (EndsWithBeta(third)) {
    third = WithoutBeta(third);
    release = 0;
  }
  return (Decimal(pieces.at(0)) << 24) + (Decimal(pieces.at(1)) << 16) + Decimal(third) + release;
}

// Either text failing to parse gives 0xFFFFFFFF and a refusal. For example, with reference
// "01.00.00", "00.09.00" and "01.03.00" are accepted (the second because its first field is also
// 1), while "02.00.00" is refused.
bool SERIALIZER_Helpers_CompareVersions(QString const& reference, QString const& candidate)
{
  unsigned int const referenceValue = VersionFct_GetVersionToComparableInt(reference);
  unsigned int const candidateValue = VersionFct_GetVersionToComparableInt(candidate);
  if (referenceValue == 0xFFFFFFFFu || candidateValue == 0xFFFFFFFFu)
    return false;
  if (referenceValue >= candidateValue)
    return true;
  int const referenceMajor = static_cast<int>(Decimal(reference.split('.').first()));
  int const candidateMajor = static_cast<int>(Decimal(candidate.split('.').first()));
  return candidateMajor <= referenceMajor;
}

// Only the first two texts are compared. The beta flag only adds "B" to the third field, so it
// never changes the answer: 0x01020005 and 0x81020009 both give "01" and "02" and count as the
// same.
bool SERIALIZER_Helpers_CompareUpdaterVersion(unsigned int first, unsigned int second)
{
  QStringList const a = VersionFct_GetVersiontoString(first).split('.');
  QStringList const b = VersionFct_GetVersiontoString(second).split('.');
  return a.at(0) == b.at(0) && a.at(1) == b.at(1);
}

bool SERIALIZER_Helpers_FindKeyInGroupFromJsonObject(QJsonObject const& object, QString const& group,
                                                     QString const& key)
{
  return object.contains(group) && object.value(group).toObject().contains(key);
}

QVariant SERIALIZER_Helpers_GetInfoFromJsonObject(QJsonObject const& object, QString const& group, QString const& key)
{
  if (!SERIALIZER_Helpers_FindKeyInGroupFromJsonObject(object, group, key))
    return QVariant();
  QJsonValue const value = object.value(group).toObject().value(key);
  // A member present but holding JSON null answers an invalid variant, just like a missing one.
  return value.isNull() ? QVariant() : value.toVariant();
}

QString SERIALIZER_Helpers_GetRandomFilename()
{
  // Random enough for a name inside a working folder of its own; not a secret.
  unsigned int const value = QRandomGenerator::global()->bounded(0x7FFFFFFFu) + 1u;
  return QString::number(value, 16);
}
