/*
 * Keeps, per memory bank, the identifier a variable is registered under and whether a save is
 * under way; IsBeingSaved is true when any registered bank's flag is set, and false with no bank
 * registered.
 */
#include "vars/vars_mem_info.h"

CLASS_ABSTRACT_VARSMEM_INFO::CLASS_ABSTRACT_VARSMEM_INFO(bool isProtected) : m_protected(isProtected) {}

void CLASS_ABSTRACT_VARSMEM_INFO::Register(QString const& bank, int identifier)
{
  m_banks.remove(bank);
  m_banks.insert(bank, _BANK_MEM_INFO{identifier, false});
}

int CLASS_ABSTRACT_VARSMEM_INFO::Unregister(QString const& bank)
{
  // The count of entries removed, 0 when the bank was not registered.
  return m_banks.remove(bank);
}

int CLASS_ABSTRACT_VARSMEM_INFO::GetIdentifier(QString const& bank) const
{
  auto it = m_banks.constFind(bank);
  return it == m_banks.constEnd() ? -1 : it->identifier;
}

void CLASS_ABSTRACT_VARSMEM_INFO::SetSaveFlag(QString const& bank, bool saveFlag)
{
  auto it = m_banks.find(bank);
  if (it != m_banks.end())
    it->saveFlag = saveFlag;
}

bool CLASS_ABSTRACT_VARSMEM_INFO::IsBeingSaved() const
{
  for (_BANK_MEM_INFO const& info : m_banks)
    if (info.saveFlag)
      return true;
  return false;
}
