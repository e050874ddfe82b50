/*
 * Lookups over the record's parallel slot lists: a slot id's position in m_slotIds picks its label
 * and its option list, and FindOption serves both option queries.
 */
#include "catalogue/device_folder_informations.h"

QString CLASS_SIMULATOR_DEVICE_FOLDER_INFORMATIONS::GetSlotLabel(QString const& slotId) const
{
  // value() rather than at(): the setters do not enforce the parallel lists.
  int const position = m_slotIds.indexOf(slotId);
  return position < 0 ? QString() : m_slotLabels.value(position);
}

CLASS_SIMULATOR_DEVICE_FOLDER_INFORMATIONS::_OPTION_INFO const*
CLASS_SIMULATOR_DEVICE_FOLDER_INFORMATIONS::FindOption(QString const& slotId, QString const& optionId) const
{
  // The loop is bounded by both lists so at() stays in range when the setters left them of
  // different lengths. A slot id that has no options entry finds nothing.
  for (int slot = 0; slot < m_slotIds.size() && slot < m_slotOptions.size(); ++slot) {
    if (m_slotIds.at(slot) != slotId)
      continue;
    for (_OPTION_INFO const& option : m_slotOptions.at(slot))
      if (option.first == optionId)
        return &option;
  }
  return nullptr;
}

QString CLASS_SIMULATOR_DEVICE_FOLDER_INFORMATIONS::GetOptionLabel(QString const& slotId, QString const& optionId) const
{
  _OPTION_INFO const* option = FindOption(slotId, optionId);
  return option ? option->second : QString();
}

bool CLASS_SIMULATOR_DEVICE_FOLDER_INFORMATIONS::IsSlotIdExist(QString const& slotId) const
{
  return m_slotIds.contains(slotId);
}

bool CLASS_SIMULATOR_DEVICE_FOLDER_INFORMATIONS::IsOptionIdExist(QString const& slotId, QString const& optionId) const
{
  return FindOption(slotId, optionId) != nullptr;
}
