#pragma once

#include <QString>
#include <QStringList>

// The record of one saved session, as its SessionInformationsFile.json holds it. Dates are
// ISO 8601 texts in UTC, kept as given. Option id i is the option fitted in slot id i.
struct SessionInformation {
  QString name; // also the name of the session's folder
  QString deviceId;
  QString platformId;
  QString version;
  QString lastModified;
  QString creationDate;
  QStringList slotIds;
  QStringList optionIds;

  bool operator==(SessionInformation const& other) const
  {
    return name == other.name && deviceId == other.deviceId && platformId == other.platformId &&
           version == other.version && lastModified == other.lastModified && creationDate == other.creationDate &&
           slotIds == other.slotIds && optionIds == other.optionIds;
  }
  bool operator!=(SessionInformation const& other) const { return !(*this == other); }
};
