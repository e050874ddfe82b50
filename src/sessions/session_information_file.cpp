// SessionInformationsFile.json: writer, reader, single-member rewrites and the new-session
// test of CLASS_SIMULATOR_SESSIONS_MANAGER.
#include "sessions/sessions_manager.h"

#include "sessions/session_folders.h"
#include "sessions/session_json.h"
#include "traces/traces.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

namespace
{

// "yyyy-MM-ddThh:mm:ss.zzzZ", else "yyyy-MM-ddThh:mm:ssZ", read as UTC. The date and the
// time are read apart so that no local-time rule (a summer-time gap) can void a valid date.
QDateTime ParseSessionDate(QString const& text)
{
  if (text.size() < 12 || text.at(10) != 'T' || !text.endsWith('Z'))
    return QDateTime();
  QDate const date = QDate::fromString(text.left(10), "yyyy-MM-dd");
  QString const timeText = text.mid(11, text.size() - 12);
  QTime time = QTime::fromString(timeText, "hh:mm:ss.zzz");
  if (!time.isValid())
    time = QTime::fromString(timeText, "hh:mm:ss");
  if (!date.isValid() || !time.isValid())
    return QDateTime();
  return QDateTime(date, time, Qt::UTC);
}

} // namespace

bool CLASS_SIMULATOR_SESSIONS_MANAGER::CreatesSessionInformationsFileJsonFromInputParameters(
    QString const& folder, SessionInformation const& record)
{
  // The file would land wherever the link leads.
  if (SessionFolders::RefusedAsLink(folder))
    return false;
  QString const path = folder + "/" + SessionJson::kInformationFileName;
  // One pass over the slots; a missing option id is written as an empty text rather than
  // read past the end of a shorter list.
  QJsonArray slotArray;
  QJsonArray optionArray;
  for (int i = 0; i < record.slotIds.size(); ++i) {
    slotArray.append(record.slotIds.at(i));
    optionArray.append(record.optionIds.value(i));
  }
  QJsonObject const object{
      {"name", record.name},        {"device_id", record.deviceId},        {"platform_id", record.platformId},
      {"version", record.version},  {"lastModified", record.lastModified}, {"creationDate", record.creationDate},
      {"slot_id_array", slotArray}, {"options_id_array", optionArray}};
  return SessionJson::WriteDocument(path, object, FileBounds::kSessionOwnFile);
}

void CLASS_SIMULATOR_SESSIONS_MANAGER::CreateSessionInformationsFile()
{
  QString folder;
  if (CurrentSessionFolder(folder))
    CreatesSessionInformationsFileJsonFromInputParameters(folder, m_launched);
}

bool CLASS_SIMULATOR_SESSIONS_MANAGER::GetSessionInformationsFileData(QString const& folder, SessionInformation& record)
{
  QString const path = folder + "/" + SessionJson::kInformationFileName;
  if (!QFileInfo::exists(path)) {
    KY_TRACE_ERROR("Error: File " + path + " doesn't exit");
    return false;
  }
  QByteArray content;
  if (!SessionJson::ReadOwnFile(path, path, content))
    return false;
  QJsonObject const object = QJsonDocument::fromJson(content).object();
  record.name = SessionJson::TextMember(object, "name");
  record.deviceId = SessionJson::TextMember(object, "device_id");
  record.platformId = SessionJson::TextMember(object, "platform_id");
  record.version = SessionJson::TextMember(object, "version");
  record.lastModified = SessionJson::TextMember(object, "lastModified");
  record.creationDate = SessionJson::TextMember(object, "creationDate");
  record.slotIds = SessionJson::TextList(object.value("slot_id_array"));
  record.optionIds = SessionJson::TextList(object.value("options_id_array"));
  return true;
}

namespace
{

// Reads the information file, applies one change and writes the whole object back, other
// members included. `missingTrace` is the message for a file that is not there or cannot
// be replaced.
bool RewriteInformationFile(QString const& path, QString const& missingTrace,
                            std::function<void(QJsonObject&)> const& change)
{
  if (!QFileInfo::exists(path)) {
    KY_TRACE_ERROR(missingTrace);
    return false;
  }
  QByteArray content;
  if (!SessionJson::ReadOwnFile(path, path, content))
    return false;
  QJsonObject object = QJsonDocument::fromJson(content).object();
  change(object);
  return SessionJson::WriteDocument(path, object, FileBounds::kSessionOwnFile, missingTrace);
}

} // namespace

bool CLASS_SIMULATOR_SESSIONS_MANAGER::ChangeSessionNameIntoInformationsFile(QString const& folder,
                                                                             QString const& newName)
{
  if (SessionFolders::RefusedAsLink(folder))
    return false;
  QString const path = folder + "/" + SessionJson::kInformationFileName;
  return RewriteInformationFile(path, "Error: File " + path + "doesn't exit",
                                [&newName](QJsonObject& object) { object.insert("name", newName); });
}

bool CLASS_SIMULATOR_SESSIONS_MANAGER::UpdateLastModifiedDataIntoInformationsFile(bool alsoCreationDate)
{
  QString folder;
  if (!CurrentSessionFolder(folder))
    return false;
  QString const path = folder + "/" + SessionJson::kInformationFileName;
  QString const now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
  return RewriteInformationFile(path, "Error: File " + path + " doesn't exit", [&](QJsonObject& object) {
    object.insert("lastModified", now);
    if (alsoCreationDate)
      object.insert("creationDate", now);
  });
}

bool CLASS_SIMULATOR_SESSIONS_MANAGER::RemoveKeyIntoInformationsFile(QString const& key)
{
  QString folder;
  if (!CurrentSessionFolder(folder))
    return false;
  QString const path = folder + "/" + SessionJson::kInformationFileName;
  return RewriteInformationFile(path, "Error: File " + path + "doesn't exit",
                                [&key](QJsonObject& object) { object.remove(key); });
}

bool CLASS_SIMULATOR_SESSIONS_MANAGER::IsNewSession() const
{
  QDateTime const lastModified = ParseSessionDate(m_launched.lastModified);
  QDateTime const created = ParseSessionDate(m_launched.creationDate);
  if (lastModified.isValid() && created.isValid())
    return created.msecsTo(lastModified) == 0;
  // Unreadable dates tell nothing. Saved values do: counting such a session as new would
  // never restore them, and its next stop would overwrite them.
  QString folder;
  return !(CurrentSessionFolder(folder) && QFileInfo(folder + "/Conf/Conf.json").isFile());
}

QString CLASS_SIMULATOR_SESSIONS_MANAGER::ReadableSessionDate(QString const& date)
{
  if (ParseSessionDate(date).isValid())
    return date;
  // The current time with its milliseconds: a save stamps whole seconds, so a session saved
  // within the second of its creation still shows a later last-modified date. A whole
  // second is moved one millisecond back for the same reason.
  QDateTime now = QDateTime::currentDateTimeUtc();
  if (now.time().msec() == 0)
    now = now.addMSecs(-1);
  return now.toString(Qt::ISODateWithMs);
}
