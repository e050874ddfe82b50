// Resolving and loading a device's files: description files, saved values, triggers and
// scripts; and the link script that publishes the platform's Plumox web files.

#include "core/core_manager.h"

#include "sessions/import_variables.h"
#include "traces/traces.h"
#include "utils/process_runner.h"

#include <QDir>
#include <QFileInfo>

namespace
{
// Keys of the resolved-file maps and of the per-key link policy. A QMap orders its keys
// alphabetically, so the loop in DetermineAllFilesPath visits CONF, LUA, TRIGGERS, then VARIABLES.
QString const kConfKey = QStringLiteral("CONF");
QString const kLuaKey = QStringLiteral("LUA");
QString const kTriggersKey = QStringLiteral("TRIGGERS");
QString const kVariablesKey = QStringLiteral("VARIABLES");
// Sub-folder names, looked for both under a session folder and under the platform folder.
QString const kConfFolder = QStringLiteral("Conf");
QString const kLuaFolder = QStringLiteral("Lua");
QString const kTriggersFolder = QStringLiteral("Triggers");
QString const kVariablesFolder = QStringLiteral("Variables");
// Description files read from the Variables folder, appended in this order. All four must exist
// for DetermineAllFilesPath to return true.
QStringList const kDescriptionFiles{QStringLiteral("GENERIC_ENUM.json"), QStringLiteral("GENERIC_DIM.json"),
                                    QStringLiteral("GENERIC_INDEXES.json"), QStringLiteral("GENERIC_VAR.json")};
} // namespace

// True only for an existing path that is not a directory.
bool CLASS_SIMULATOR_CORE_MANAGER::CheckIfFileExists(QString const& path)
{
  QFileInfo const info(path);
  return info.exists() && !info.isDir();
}

// False both for a missing path and for a path that is a file.
bool CLASS_SIMULATOR_CORE_MANAGER::CheckIfDirExists(QString const& path)
{
  return QFileInfo(path).isDir();
}

// Fills resolved with the Conf and Triggers file paths, the script folder and the four description
// paths, choosing for each key between the session folder and platformFolder. It also records, for
// each key, the link policy its loader must apply. It returns false when any required file is
// missing; resolved keeps everything already filled either way.
bool CLASS_SIMULATOR_CORE_MANAGER::DetermineAllFilesPath(T_RESOLVED_FILES& resolved, QString const& folder,
                                                         QString const& platformFolder, bool isNewSession,
                                                         RegularFile::Links folderLinks)
{
  // A sub-folder of the given folder overrides the platform's one; visited in key order.
  QMap<QString, QString> folders;
  // A new session has no saved configuration, so Conf is neither resolved nor checked.
  if (!isNewSession)
    folders.insert(kConfKey, folder + "/" + kConfFolder);
  folders.insert(kLuaKey, folder + "/" + kLuaFolder);
  folders.insert(kTriggersKey, folder + "/" + kTriggersFolder);
  folders.insert(kVariablesKey, folder + "/" + kVariablesFolder);

  for (auto it = folders.constBegin(); it != folders.constEnd(); ++it) {
    bool own = CheckIfDirExists(it.value());
    // A session's sub-folder that is a link is not the session's own: what it leads to is
    // not read, and the platform's folder stands in, as for a session without it.
    if (own && it.key() != kLuaKey && folderLinks == RegularFile::Links::Refuse && QFileInfo(it.value()).isSymLink()) {
      KY_TRACE_ERROR("The folder " + it.value() + " is a link: it is not read, and the platform's is used");
      own = false;
    }
    // Example: a session folder holding Triggers but not Variables gives base = folder for
    // TRIGGERS and base = platformFolder for VARIABLES.
    QString const base = own ? folder : platformFolder;
    // A session's own folder gets the caller's policy, while a platform folder is always read
    // following links. LUA gets an entry too, although its scripts come from the platform in every
    // case.
    resolved.links.insert(it.key(), own ? folderLinks : RegularFile::Links::Follow);
    if (it.key() == kConfKey) {
      resolved.files.insert(kConfKey, base + "/" + kConfFolder + "/" + "Conf.json");
    } else if (it.key() == kLuaKey) {
      resolved.scriptFolders.append(platformFolder + "/" + kLuaFolder); // scripts only ever come from the platform
    } else if (it.key() == kTriggersKey) {
      resolved.files.insert(kTriggersKey, base + "/" + kTriggersFolder + "/" + "Triggers.json");
    } else {
      // Each description path takes the same base, so all four come from one folder.
      for (QString const& name : kDescriptionFiles)
        resolved.descriptionFiles.append(base + "/" + kVariablesFolder + "/" + name);
    }
  }

  // The Conf and Triggers files are checked first, then the description files. Each loop stops at
  // its first missing file, so at most one missing file per group is traced.
  bool allFound = true;
  for (QString const& path : resolved.files) {
    if (!CheckIfFileExists(path)) {
      KY_TRACE_ERROR("The file " + path + " doesn't exists!");
      allFound = false;
      break;
    }
  }
  for (QString const& path : resolved.descriptionFiles) {
    if (!CheckIfFileExists(path)) {
      KY_TRACE_ERROR("The file " + path + " doesn't exists!");
      allFound = false;
      break;
    }
  }
  return allFound;
}

// Loads the variable descriptions, then the saved configuration, then the triggers. A failure on
// the variables aborts before anything else is loaded. A configuration failure is only traced, so
// the result then rests on the triggers alone.
bool CLASS_SIMULATOR_CORE_MANAGER::MainTraitment(T_RESOLVED_FILES const& resolved, bool isNewSession)
{
  // One base-name-to-path map, shared by the variable loader and the trigger loader.
  QMap<QString, QString> const luaFiles = GetAllLuaFilesName(resolved.scriptFolders);
  // The first script folder, or an empty string when none was resolved.
  QString const scriptFolder = resolved.scriptFolders.value(0);
  // A key with no recorded policy follows links.
  auto const links = [&resolved](QString const& key) { return resolved.links.value(key, RegularFile::Links::Follow); };
  if (!ExternalVariablesTraitment(resolved.descriptionFiles, luaFiles, scriptFolder, links(kVariablesKey))) {
    KY_TRACE_ERROR(QStringLiteral("Error(s) during recovery variables"));
    return false;
  }
  if (!isNewSession && resolved.files.contains(kConfKey) &&
      !DeviceInitTraitment(resolved.files.value(kConfKey), links(kConfKey)))
    KY_TRACE_ERROR(QStringLiteral("Error(s) during recovery device configuration"));
  // A resolved set without a Triggers path counts as a failure.
  if (!resolved.files.contains(kTriggersKey))
    return false;
  return TriggersInitTraitment(resolved.files.value(kTriggersKey), luaFiles, scriptFolder, links(kTriggersKey));
}

// Maps each script name, stripped of ".lua", to its full path. The CaseSensitive filter matches
// "*.lua" only, so a file named "X.LUA" is skipped. Only file entries are listed, and they are
// sorted by name regardless of case.
QMap<QString, QString> CLASS_SIMULATOR_CORE_MANAGER::GetAllLuaFilesName(QStringList const& scriptFolders)
{
  QMap<QString, QString> luaFiles;
  for (QString const& folder : scriptFolders) {
    QStringList const names = QDir(folder).entryList({QStringLiteral("*.lua")}, QDir::Files | QDir::CaseSensitive,
                                                     QDir::Name | QDir::IgnoreCase);
    for (QString const& name : names) {
      QString key = name;
      // Every occurrence of ".lua" is removed: "foo.lua" gives the key "foo", and "x.lua.lua"
      // gives "x".
      key.remove(QStringLiteral(".lua"));
      luaFiles.insert(key, folder + "/" + name); // a later folder wins
    }
  }
  return luaFiles;
}

bool CLASS_SIMULATOR_CORE_MANAGER::ExternalVariablesTraitment(QStringList const& descriptionFiles,
                                                              QMap<QString, QString> const& luaFiles,
                                                              QString const& scriptFolder, RegularFile::Links links)
{
  // The loader's result is the whole result.
  return m_externalVariablesLoader.InitXMLReader(descriptionFiles, luaFiles, scriptFolder, links);
}

// Applies the saved configuration to the model through an importer built on the variables manager.
// On failure it traces the file name and returns false.
bool CLASS_SIMULATOR_CORE_MANAGER::DeviceInitTraitment(QString const& confFile, RegularFile::Links links)
{
  CLASS_IMPORT_VARIABLES importer(m_dataController.GetVariablesManager());
  if (!importer.ImportVariables(confFile, false, links)) {
    KY_TRACE_ERROR("The data import file '" + confFile + "' failed");
    return false;
  }
  return true;
}

bool CLASS_SIMULATOR_CORE_MANAGER::TriggersInitTraitment(QString const& triggersFile,
                                                         QMap<QString, QString> const& luaFiles,
                                                         QString const& scriptFolder, RegularFile::Links links)
{
  // The controller reports success as a non-zero int, which this line turns into a bool.
  return m_dataController.SequencersTriggersInitialization(triggersFile, luaFiles, scriptFolder, m_protocolMap,
                                                           links) != 0;
}

// The script receives three arguments: platform name, version and session name. The removal
// variant below adds a fourth, "Delete".
bool CLASS_SIMULATOR_CORE_MANAGER::CreateSymbolicLinksForPlumox(QString const& platformName,
                                                                QString const& platformVersion,
                                                                QString const& sessionName)
{
  return RunLinkScript({platformName, platformVersion, sessionName});
}

bool CLASS_SIMULATOR_CORE_MANAGER::RemoveSymbolicLinksForPlumox(QString const& platformName,
                                                                QString const& platformVersion,
                                                                QString const& sessionName)
{
  return RunLinkScript({platformName, platformVersion, sessionName, QStringLiteral("Delete")});
}

// Returns false only when the script is absent from the program folder. Once the script exists,
// the result is true whatever the run gave. A failure to start, a stop after kLinkScriptTimeoutMs,
// a crash or a non-zero exit each produce one trace, tested in that order.
bool CLASS_SIMULATOR_CORE_MANAGER::RunLinkScript(QStringList const& arguments)
{
  QString const script = m_programFolder + "/vaDadedozir_startup.sh";
  if (!CheckIfFileExists(script))
    return false;
  // Each argument reaches the script as it is: no shell ever parses a session name.
  ProcessResult const result = ProcessRunner::RunScript(script, arguments, kLinkScriptTimeoutMs);
  // The script's outcome does not decide anything; it is only recorded.
  if (!result.started)
    KY_TRACE_ERROR("The link script " + script + " could not be started");
  else if (result.timedOut)
    KY_TRACE_ERROR("The link script " + script + " was stopped after " + QString::number(kLinkScriptTimeoutMs) + " ms");
  else if (result.crashed || result.exitCode != 0)
    KY_TRACE_ERROR("The link script " + script + " ended with exit code " + QString::number(result.exitCode));
  return true;
}
