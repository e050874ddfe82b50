/*
 * Upgrades a copied session to a target device folder in separate steps. The information JSON is
 * rewritten with the folder's version, the session name, the folder's slot list and a realigned
 * option list, and the caller's SessionInformation is filled from that result. The session's
 * Conf/Conf.json is imported through the given importer. The xVER_UPDATER variable can be stamped
 * in each of its items. The class holds no state of its own, so the steps share nothing but the
 * session folder they are given.
 */
#include "sessions/sessions_upgrader_manager.h"

#include "model/variables_container.h"
#include "sessions/session_folders.h"
#include "sessions/session_json.h"
#include "traces/trace_format.h"
#include "traces/traces.h"
#include "utils/atomic_file.h"
#include "vars/var_sources.h"
#include "vars/vars.h"
#include "vars/vars_index.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

CLASS_SIMULATOR_SESSIONS_UPGRADER_MANAGER::CLASS_SIMULATOR_SESSIONS_UPGRADER_MANAGER(QObject* parent) : QObject(parent)
{
}

QString CLASS_SIMULATOR_SESSIONS_UPGRADER_MANAGER::GetDefaultOptionId(QString const& platformId) const
{
  if (platformId == QLatin1String("Tarnivox") || platformId == QLatin1String("QEL"))
    return QStringLiteral("none");
  return QString();
}

bool CLASS_SIMULATOR_SESSIONS_UPGRADER_MANAGER::UpgradeSessionInformationFile(
    QString const& sessionName, QString const& sessionFolder, CLASS_SIMULATOR_DEVICE_FOLDER_INFORMATIONS deviceFolder,
    SessionInformation& record)
{
  QString const path = sessionFolder + "/" + SessionJson::kInformationFileName;
  QString const shown = TraceFormat::EscapeControlCharacters(path);
  // As for a missing session: the rewrite would land wherever the link leads.
  if (SessionFolders::RefusedAsLink(sessionFolder))
    return false;
  // The existence check comes before the read so that a missing file is traced by its escaped path
  // and false is returned before anything is parsed.
  if (!QFileInfo::exists(path)) {
    KY_TRACE_ERROR("Error: File " + shown + "doesn't exit");
    return false;
  }
  QByteArray content;
  if (!SessionJson::ReadOwnFile(path, shown, content))
    return false;
  // Content that does not parse as a JSON object yields an empty object here, so the rewritten
  // file then holds only the members inserted below.
  QJsonObject object = QJsonDocument::fromJson(content).object();

  object.insert(QStringLiteral("version"), deviceFolder.GetVersion());
  object.insert(QStringLiteral("name"), sessionName);

  QStringList const sessionSlots = SessionJson::TextList(object.value(QStringLiteral("slot_id_array")));
  QStringList const sessionOptions = SessionJson::TextList(object.value(QStringLiteral("options_id_array")));
  QStringList const folderSlots = deviceFolder.GetDeviceSlotsIdList();
  QString const defaultOption = GetDefaultOptionId(deviceFolder.GetPlatformId());

  // Slots are paired by position: the option kept for the session's k-th slot goes beside
  // the folder's k-th slot.
  QStringList options;
  // Worked example: session slots [A,B,C], options [x,y], folder slots [A,B]. k=0 keeps x if the
  // folder offers A with x; k=1 keeps y likewise; k=2 has no option, so it takes the default. That
  // gives three entries, and the mid below trims them to two.
  for (int k = 0; k < sessionSlots.size(); ++k) {
    QString const& slot = sessionSlots.at(k);
    // The size test comes first so that sessionOptions.at(k) is never reached past the end when
    // the session lists fewer options than slots.
    bool const kept = k < sessionOptions.size() && deviceFolder.IsSlotIdExist(slot) &&
                      deviceFolder.IsOptionIdExist(slot, sessionOptions.at(k));
    options.append(kept ? sessionOptions.at(k) : defaultOption);
  }
  // Pads with the platform default when the folder has more slots than the session had.
  while (options.size() < folderSlots.size())
    options.append(defaultOption);
  // Cuts the list to the folder's slot count, so the two arrays written below always have equal
  // length.
  options = options.mid(0, folderSlots.size());

  object.insert(QStringLiteral("slot_id_array"), QJsonArray::fromStringList(folderSlots));
  object.insert(QStringLiteral("options_id_array"), QJsonArray::fromStringList(options));

  // The record is filled before the write, so after a failed write it already holds the new values
  // even though false is returned.
  record.name = sessionName;
  record.deviceId = deviceFolder.GetDeviceId();
  record.platformId = deviceFolder.GetPlatformId();
  record.version = deviceFolder.GetVersion();
  // The two dates are not changed by the upgrade; they are read back from the file's own members.
  record.lastModified = SessionJson::TextMember(object, QStringLiteral("lastModified"));
  record.creationDate = SessionJson::TextMember(object, QStringLiteral("creationDate"));
  record.slotIds = folderSlots;
  record.optionIds = options;

  if (!AtomicFile::Write(path, QJsonDocument(object).toJson(QJsonDocument::Indented))) {
    KY_TRACE_ERROR("Error: File " + shown + "doesn't exit");
    return false;
  }
  return true;
}

bool CLASS_SIMULATOR_SESSIONS_UPGRADER_MANAGER::UpgradeVariableSession(QString const& sessionFolder,
                                                                       CLASS_IMPORT_VARIABLES importer)
{
  QString const path = sessionFolder + "/Conf/Conf.json";
  if (importer.ImportVariables(path, true))
    return true;
  // The upgraded session keeps the values written before the import stopped.
  KY_TRACE_ERROR("The saved values of " + TraceFormat::EscapeControlCharacters(path) +
                 " were not all carried over to the upgraded device");
  return false;
}

void CLASS_SIMULATOR_SESSIONS_UPGRADER_MANAGER::UpdaterVerUpdaterVariableValue(CLASS_VARIABLES_CONTAINER* variables,
                                                                               QString const& value)
{
  // A null container is handled like a missing variable: it is traced and nothing is written.
  CLASS_VARS* variable = variables == nullptr ? nullptr : variables->FindVariableByName(QStringLiteral("xVER_UPDATER"));
  if (variable == nullptr) {
    KY_TRACE_ERROR(QStringLiteral("Can not find \"VER_UPDATER\" variable during session upgrade."));
    return;
  }
  // A variable without an index is treated as a single item, so only item 0 is set.
  unsigned int const items = variable->GetIndex() == nullptr ? 1u : variable->GetIndex()->GetNumberOfItems();
  for (unsigned int i = 0; i < items; ++i)
    variable->LinearSet(SRC_INIT_REF, value, i, QString());
}
