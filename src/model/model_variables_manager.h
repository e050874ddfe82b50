#pragma once

// The variable model of the loaded device: the variables (in the embedded container), the
// catalogues, the groups, and each variable's action and script. It executes read and
// write commands by name and passes every report meant for the protocol servers on
// through its two SIGNAL_SendDataToProtocols signals.

#include "model/actions.h"
#include "model/catalogues.h"
#include "model/lua_file_interface.h"
#include "model/variables_container.h"
#include "utils/utils.h"

#include <QHash>
#include <QMultiHash>
#include <QObject>
#include <QSharedPointer>

#include <vector>

class CLASS_MODEL_VARIABLES_MANAGER : public QObject
{
  Q_OBJECT

public:
  using GroupTable = QMultiHash<QString, CLASS_VARS*>;
  using ScriptTable = QHash<CLASS_VARS const*, QSharedPointer<CLASS_ABSTRACT_LUA_FILE>>;
  using ActionTable = QHash<CLASS_VARS const*, QSharedPointer<CLASS_ACTION>>;

  explicit CLASS_MODEL_VARIABLES_MANAGER(QObject* parent = nullptr);
  ~CLASS_MODEL_VARIABLES_MANAGER() override;

  CLASS_VARIABLES_CONTAINER* GetVariablesContainer() { return &m_container; }
  CLASS_ENUMS_CONTAINER* GetEnumeratorsContainer() { return &m_enums; }
  CLASS_DIMENSIONS_CONTAINER* GetDimensionsContainer() { return &m_dimensions; }
  CLASS_INDEXES_CONTAINER* GetIndexesContainer() { return &m_indexes; }
  ScriptTable* GetLuaVariablesAssociationContainer() { return &m_scripts; }
  ActionTable* GetActionVariablesAssociationContainer() { return &m_actions; }
  GroupTable* GetVariablesGroups() { return &m_groups; }

  void InsertCombinationOfGroupIdentifierWithItsVariables(QString const& group, CLASS_VARS* variable);
  // Empties the whole model; the report connections stay.
  void ClearAllData();

  // One read or write of a named variable; answers with a value report or an error text
  // and returns the error code (0 to 4).
  int CommandManager(QString const& name, QStringList const& indexes, bool isRead, QVariant const& value,
                     T_VAR_EVT_SRC const& src, bool asInit);

  _PROT2CHAR_ERRORCODE CommandIsAReadCommand(T_VAR_EVT_SRC const& src, CLASS_VARS* variable, QStringList const& indexes,
                                             QVariant& out);
  _PROT2CHAR_ERRORCODE CommandIsAWriteCommand(T_VAR_EVT_SRC const& src, CLASS_VARS* variable,
                                              QStringList const& indexes, QVariant const& value);
  _PROT2CHAR_ERRORCODE VerifyIndexValidityFromCommand(CLASS_VARS* variable, QStringList const& indexes,
                                                      unsigned int& linearIndex);
  _PROT2CHAR_ERRORCODE DetectIndexErrorCode(CLASS_VARS* variable, QStringList const& indexes);
  _PROT2CHAR_ERRORCODE VerifyValueValidityFromCommand(CLASS_VARS* variable, QVariant const& value);
  QSharedPointer<CLASS_ACTION> FindActionFromVariableName(QString const& name);
  QSharedPointer<CLASS_ABSTRACT_LUA_FILE> FindLuaFileFromVariableName(QString const& name);

signals:
  // A value or an error for the clients: to the data controller's slot_SendDataToProtocols,
  // which relays it to the core manager.
  void SIGNAL_SendDataToProtocols(QString const& variableName, std::vector<unsigned int> const& index,
                                  QVariant const& value);
  void SIGNAL_SendDataToProtocols(QString const& error);

public slots:
  void slot_SendDataToProtocols(QString const& variableName, std::vector<unsigned int> const& index,
                                QVariant const& value);
  void slot_SendDataToProtocols(QString const& error);

private:
  struct CommandIndexCheck;

  void EmitError(_PROT2CHAR_ERRORCODE code);
  // The one index check: as VerifyIndexValidityFromCommand, and gives the positions read
  // from the texts.
  _PROT2CHAR_ERRORCODE CommandIndex(CLASS_VARS* variable, QStringList const& indexes, unsigned int& linearIndex,
                                    std::vector<unsigned int>& positions);
  int RunCommand(CLASS_VARS* variable, QString const& name, QStringList const& indexes, bool isRead,
                 QVariant const& value, T_VAR_EVT_SRC const& src, T_VAR_EVT_SRC const& source,
                 std::vector<unsigned int>& positions);

  // The steps of a command, each on a position checked once (CommandIsAReadCommand and
  // CommandIsAWriteCommand are the first two on a position of their own).
  _PROT2CHAR_ERRORCODE ReadStep(T_VAR_EVT_SRC const& src, CommandIndexCheck& check, QVariant& out);
  _PROT2CHAR_ERRORCODE WriteStep(T_VAR_EVT_SRC const& src, CommandIndexCheck& check, QVariant const& value);
  bool SameValueFilterStops(QString const& name, CommandIndexCheck& check, QVariant const& value,
                            T_VAR_EVT_SRC const& src, T_VAR_EVT_SRC const& source, QVariant& oldValue);
  void LaunchActionAndScript(CLASS_VARS* variable, QStringList const& indexes, QVariant const& value,
                             QVariant const& oldValue);
  void NotifySequencers(QString const& name, CommandIndexCheck& check);
  int AnswerCommand(QString const& name, CommandIndexCheck& check, QVariant const& value);

  // The positions of the outermost command, kept between commands so that their storage
  // is reused; a command that a script or a listener runs meanwhile uses its own.
  std::vector<unsigned int> m_positions;
  int m_commandDepth = 0;

  GroupTable m_groups;
  ScriptTable m_scripts;
  ActionTable m_actions;
  CLASS_VARIABLES_CONTAINER m_container;
  CLASS_ENUMS_CONTAINER m_enums;
  CLASS_DIMENSIONS_CONTAINER m_dimensions;
  CLASS_INDEXES_CONTAINER m_indexes;
};
