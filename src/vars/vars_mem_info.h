#pragma once

// Memory-bank save information of a variable. No concrete kind exists yet: variables are
// built without one; the type is complete so that a variable can point to one.

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>

class CLASS_ABSTRACT_VARSMEM_INFO
{
public:
  struct _BANK_MEM_INFO {
    int identifier;
    bool saveFlag;
  };

  explicit CLASS_ABSTRACT_VARSMEM_INFO(bool isProtected);
  virtual ~CLASS_ABSTRACT_VARSMEM_INFO() = default;
  virtual QJsonObject ToJson() const = 0;

  bool IsProtected() const { return m_protected; }
  void SetProtectedTag(bool isProtected) { m_protected = isProtected; }
  void AddSupportedBank(QString const& bank) { m_supportedBanks.append(bank); }
  bool IsSupportedBank(QString const& bank) const { return m_supportedBanks.contains(bank); }
  // Replaces any earlier entry of the bank; its save flag starts clear.
  void Register(QString const& bank, int identifier);
  int Unregister(QString const& bank);
  // -1 for a bank not registered.
  int GetIdentifier(QString const& bank) const;
  void SetSaveFlag(QString const& bank, bool saveFlag);
  bool IsBeingSaved() const;

private:
  bool m_protected;
  QStringList m_supportedBanks;
  QHash<QString, _BANK_MEM_INFO> m_banks;
};
