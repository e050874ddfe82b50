#pragma once

// Turns a device's JSON description files into the variable model: enumerations,
// dimensions and indexes into the manager's catalogues, then the variables into its
// container, with their actions, groups, scripts and protocol keywords.

#include "utils/regular_file.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

class CLASS_MODEL_VARIABLES_MANAGER;
class CLASS_VARIABLES_CONTAINER;
class CLASS_VARS;
class QJsonObject;

class CLASS_EXTERNAL_VARIABLES_LOADER : public QObject
{
  Q_OBJECT

public:
  // A model larger than this many items in all is refused variable by variable: a
  // description from an uploaded session must not be able to take the program's memory.
  // The two limits also bound a complete '#' report, which holds the event loop and keeps
  // every item queued (344 bytes each) until it ends: on the test machine, busy, a model at
  // both limits holds the program under 6 s and queues 86 MiB (as much again in the Plumox
  // server's queue if that thread falls behind), against 10 s and 512 MiB allowed
  // (bench/model/diese_measure).
  static constexpr quint64 MaxModelItems = 256u * 1024;
  // The characters a complete report of the model may count at most (value texts, index
  // digits and 5 per item, each taken at its largest): the report pauses 2 ms after a
  // variable once more than 7500 were counted, so this bounds the pauses to 559.
  static constexpr quint64 MaxReportCharacters = 4u * 1024 * 1024;

  explicit CLASS_EXTERNAL_VARIABLES_LOADER(CLASS_MODEL_VARIABLES_MANAGER* manager);

  // Each file is read by the kind its own name gives ("ENUM", "DIM", "INDEX", "VAR",
  // first found wins). False as soon as a file fails; what was loaded before stays.
  // `links`: whether a link at a file's name is read (the installation's files) or refused
  // (a session's own files).
  bool InitXMLReader(QStringList const& files, QMap<QString, QString> const& scripts, QString const& typedefFolder,
                     RegularFile::Links links = RegularFile::Links::Follow);
  bool ParseEnumJsonFile(QString const& path, RegularFile::Links links = RegularFile::Links::Follow);
  bool ParseDimJsonFile(QString const& path, RegularFile::Links links = RegularFile::Links::Follow);
  bool ParseIndexJsonFile(QString const& path, RegularFile::Links links = RegularFile::Links::Follow);
  bool ParseVariablesJsonFile(QString const& path, QMap<QString, QString> const& scripts, QString const& typedefFolder,
                              RegularFile::Links links = RegularFile::Links::Follow);
  // The key itself when no enumeration has that name; otherwise one character whose code
  // is the low 8 bits of the key's value.
  QString ReturnValueFromEnumValue(QString const& enumName, QString const& key);

signals:
  void signal_InsertNameCommandResponseConnection(QString const& varName, QString const& varCmd, QString const& varRes,
                                                  bool const& varKPL);
  void signal_RequestLuaVariableInstanceCreation(QString const& luaFilePath, CLASS_VARS const* variable,
                                                 QString const& typedefFolder);

private:
  // Builds the variable of one record, or null (traced) for a record that is dropped.
  CLASS_VARS* BuildVariable(QJsonObject const& record, quint64* itemsLoaded);
  // Adds the variable's weight in a complete '#' report to the count, or refuses it (traced)
  // when that would go beyond MaxReportCharacters.
  static bool WithinReportBudget(CLASS_VARS const& variable, quint64* reportCharacters);
  void RegisterVariable(CLASS_VARS* variable, QMap<QString, QString> const& scripts, QString const& typedefFolder,
                        bool kpl);

  CLASS_MODEL_VARIABLES_MANAGER* m_manager;
  CLASS_VARIABLES_CONTAINER* m_container;
};
