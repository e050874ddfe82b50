#pragma once

// Version texts of the DAX configuration archives. A packed version holds a beta flag
// (bit 31), a 7-bit, an 8-bit and a 16-bit field; its text is "01.02.03", with "B" after a
// beta. The comparable value orders a beta just below the release of the same fields.

#include <QJsonObject>
#include <QString>
#include <QVariant>

QString VersionFct_GetVersiontoString(unsigned int version);
QString VersionFct_GetFPGAVersiontoString(unsigned int version);
// 0xFFFFFFFF (with an error trace) when the text has fewer than three fields.
unsigned int VersionFct_GetVersionToInt(QString const& version);
unsigned int VersionFct_GetVersionToComparableInt(QString const& version);

// True when the candidate is acceptable against the reference: not newer, or newer with
// the same first field. False when either text is not a version.
bool SERIALIZER_Helpers_CompareVersions(QString const& reference, QString const& candidate);
// Same first and second fields.
bool SERIALIZER_Helpers_CompareUpdaterVersion(unsigned int first, unsigned int second);
bool SERIALIZER_Helpers_FindKeyInGroupFromJsonObject(QJsonObject const& object, QString const& group,
                                                     QString const& key);
// The member's value as a variant; invalid when absent (or JSON null).
QVariant SERIALIZER_Helpers_GetInfoFromJsonObject(QJsonObject const& object, QString const& group, QString const& key);
// A random lowercase hexadecimal name (one to eight digits).
QString SERIALIZER_Helpers_GetRandomFilename();
