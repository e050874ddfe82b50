/*
 * Reads the triggers file through RegularFile within a size bound, then walks the "triggers" of
 * each "files" entry. For each trigger it may emit an insertion into the flag, timer or event
 * containers, and then a sequencer insertion with the script's path. Signals go out during the
 * walk, so a read that fails midway returns false after earlier triggers were already handed on.
 * signal_initVar comes only after every entry has passed.
 */
#include "scripting/triggers_loader.h"

#include "traces/trace_format.h"
#include "traces/traces.h"
#include "utils/file_bounds.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

bool CLASS_TRIGGERS_LOADER::InitReader(QString const& path, QMap<QString, QString> const& scriptFiles,
                                       QString const& typedefFolder, QSet<QString> const& protocolKeys,
                                       RegularFile::Links links)
{
  return ParseJsonFile(path, scriptFiles, typedefFolder, protocolKeys, links);
}

bool CLASS_TRIGGERS_LOADER::ParseJsonFile(QString const& path, QMap<QString, QString> const& scriptFiles,
                                          QString const& typedefFolder, QSet<QString> const& protocolKeys,
                                          RegularFile::Links links)
{
  QByteArray content;
  RegularFile::Outcome const read =
      RegularFile::Read(path, links, content, FileBounds::kTriggersFile, QIODevice::ReadOnly | QIODevice::Text);
  if (!read.ok()) {
    KY_TRACE_ERROR("Error: Failed to open file '" + path + "'.");
    // A refused file gets a second trace, with the path escaped and the refusal's reason.
    if (read.refused())
      KY_TRACE_ERROR("The file '" + TraceFormat::EscapeControlCharacters(path) + "' " + read.reason +
                     ": it is not read");
    return false;
  }
  if (content.isEmpty()) {
    KY_TRACE_ERROR("Error: File content '" + path + "' is empty.");
    return false;
  }

  // No key is checked: what is missing or of another type reads as empty, and a document
  // that does not parse reads as an object without members.
  QJsonArray const files = QJsonDocument::fromJson(content).object().value(QStringLiteral("files")).toArray();
  for (QJsonValue const& entry : files) {
    QJsonObject const script = entry.toObject();
    QString const fileName = script.value(QStringLiteral("file")).toString();
    QJsonArray const triggers = script.value(QStringLiteral("triggers")).toArray();
    for (QJsonValue const& triggerValue : triggers) {
      QJsonObject const trigger = triggerValue.toObject();
      QString const type = trigger.value(QStringLiteral("type")).toString();
      QString const name = trigger.value(QStringLiteral("name")).toString();
      // {"type":"Flag","name":"Speed"} with "Speed" among the protocol keys emits no flag
      // insertion but still the sequencer insertion below. A protocol-named trigger with an
      // unknown type also passes without error.
      if (type != QLatin1String("Variable") && !protocolKeys.contains(name)) {
        if (type == QLatin1String("Flag")) {
          emit signal_insertIntoFlagsContainer(name);
        } else if (type == QLatin1String("Timer")) {
          emit signal_insertIntoTimersContainer(name);
        } else if (type == QLatin1String("Event")) {
          emit signal_insertIntoEventsContainer(name);
        } else {
          // One unknown type ends the whole read with false.
          KY_TRACE_ERROR("Unrecognized type (" + type + ") during recovery triggers.");
          return false;
        }
      }
      // The file name must be a key of scriptFiles; the path stored under it is what goes to the
      // sequencer container.
      if (!scriptFiles.contains(fileName)) {
        KY_TRACE_ERROR("Unrecognized lua sequencer name (" + fileName + ") during recovery triggers.");
        return false;
      }
      emit signal_insertIntoSequencersContainer(scriptFiles.value(fileName), name, typedefFolder);
    }
  }
  // A failed read never reaches this point.
  emit signal_initVar();
  return true;
}
