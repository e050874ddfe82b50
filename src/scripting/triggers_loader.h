#pragma once

// Reads one "Triggers.json": which sequencer script listens to which flag, timer, event or
// variable. Each trigger found is handed on through the signals as it is read.

#include "utils/regular_file.h"

#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

class CLASS_TRIGGERS_LOADER : public QObject
{
  Q_OBJECT

public:
  explicit CLASS_TRIGGERS_LOADER(QObject* parent = nullptr) : QObject(parent) {}

  // protocolKeys: the variable names of the protocol map. A flag, timer or event trigger
  // named like a device variable creates no object and acts as a variable trigger.
  // Only a regular file of at most FileBounds::kTriggersFile is read; a link at its name only when
  // `links` follows them (the installation's file, not a session's).
  bool InitReader(QString const& path, QMap<QString, QString> const& scriptFiles, QString const& typedefFolder,
                  QSet<QString> const& protocolKeys, RegularFile::Links links = RegularFile::Links::Follow);

signals:
  void signal_insertIntoFlagsContainer(QString flagName);
  void signal_insertIntoTimersContainer(QString timerName);
  void signal_insertIntoEventsContainer(QString eventName);
  void signal_insertIntoSequencersContainer(QString luaFilePath, QString triggerName, QString typedefFolder);
  void signal_initVar();

private:
  bool ParseJsonFile(QString const& path, QMap<QString, QString> const& scriptFiles, QString const& typedefFolder,
                     QSet<QString> const& protocolKeys, RegularFile::Links links);
};
