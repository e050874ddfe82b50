#include "model/model_variables_manager.h"

#include "model/model_meta_types.h"
#include "model/model_traces.h"

CLASS_MODEL_VARIABLES_MANAGER::CLASS_MODEL_VARIABLES_MANAGER(QObject* parent) : QObject(parent)
{
  RegisterModelMetaTypes();
  using ValueReport =
      void (CLASS_MODEL_VARIABLES_MANAGER::*)(QString const&, std::vector<unsigned int> const&, QVariant const&);
  auto const passOn = static_cast<ValueReport>(&CLASS_MODEL_VARIABLES_MANAGER::slot_SendDataToProtocols);
  // Queued: the items of a '#' report follow the answer of the command that asked for it.
  connect(m_container.GetDieseClass(), &CLASS_DIESE::SIGNAL_SendDataToProtocols, this, passOn, Qt::QueuedConnection);
  connect(&m_container, &CLASS_VARIABLES_CONTAINER::SIGNAL_SendDataToProtocols, this, passOn, Qt::QueuedConnection);
}

CLASS_MODEL_VARIABLES_MANAGER::~CLASS_MODEL_VARIABLES_MANAGER()
{
  ClearAllData();
}

void CLASS_MODEL_VARIABLES_MANAGER::InsertCombinationOfGroupIdentifierWithItsVariables(QString const& group,
                                                                                       CLASS_VARS* variable)
{
  if (variable == nullptr) {
    KY_TRACE_ERROR("Cannot insert group-variable combination because the variable is null.");
    return;
  }
  m_groups.insert(group, variable);
}

void CLASS_MODEL_VARIABLES_MANAGER::ClearAllData()
{
  // Whatever may still point at a variable goes before the variables, and the variables
  // before the indexes, dimensions and enumerations they point into: no pointer is ever
  // left dangling, even for a script that reads its variable while it is released.
  m_groups.clear();
  ActionTable actions;
  actions.swap(m_actions);
  actions.clear();
  ScriptTable scripts;
  scripts.swap(m_scripts);
  scripts.clear();
  m_container.ClearAllData();
  m_indexes.ClearContainer();
  m_dimensions.ClearContainer();
  m_enums.ClearContainer();
}

void CLASS_MODEL_VARIABLES_MANAGER::slot_SendDataToProtocols(QString const& variableName,
                                                             std::vector<unsigned int> const& index,
                                                             QVariant const& value)
{
  emit SIGNAL_SendDataToProtocols(variableName, index, value);
}

void CLASS_MODEL_VARIABLES_MANAGER::slot_SendDataToProtocols(QString const& error)
{
  emit SIGNAL_SendDataToProtocols(error);
}
