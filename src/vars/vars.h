#pragma once

// The description of one device variable: identifiers, names, protocol keywords, flag
// word, optional index, the access hooks given by the variable model and a recursive
// lock. Values live in the typed kinds (vars_kinds.h); everything else in the program
// holds variables as CLASS_VARS* and reaches values through the virtual operations.

#include "utils/short_types.h"
#include "vars/var_sources.h"
#include "vars/vars_index_args.h"
#include "vars/vars_lock.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

class QXmlStreamWriter;
class CLASS_VARS_INDEX;
class CLASS_VARS_ITEM;
class CLASS_ABSTRACT_VARSMEM_INFO;
struct VarsKind;

// Where an operation was called, for error traces written by shared code on its behalf:
// the trace names that operation and its line, not the helper's or the template's.
struct VarsTraceSite {
  char const* file;
  char const* function;
  int line;
};
#define VARS_TRACE_SITE(function) (VarsTraceSite{__FILE__, (function), __LINE__})

class CLASS_VARS : public QObject
{
  Q_OBJECT

public:
  // DoNotFilter, OnBeforeGet, OnBeforeSet: true lets the read or write through (or, for
  // DoNotFilter, exempts the write from the same-value filter).
  typedef bool (*T_HOOK_GATE)(CLASS_VARS* variable, QStringList const& sources);
  // OnAfterGet, OnAfterChange, OnAfterNotChange; the result is not used.
  typedef bool (*T_HOOK_VALUE)(CLASS_VARS* variable, QStringList const& sources, QVariant const& value,
                               unsigned int linearIndex);
  // OnAfterGetAll; the result is not used.
  typedef bool (*T_HOOK_VALUES)(CLASS_VARS* variable, QStringList const& sources, QList<QVariant> const& values);

  // Copied into every variable; a null slot is skipped.
  struct _VARS_INIT_DESC {
    T_HOOK_GATE DoNotFilter;
    T_HOOK_GATE OnBeforeGet;
    T_HOOK_VALUE OnAfterGet;
    T_HOOK_VALUES OnAfterGetAll;
    T_HOOK_GATE OnBeforeSet;
    T_HOOK_VALUE OnAfterChange;
    T_HOOK_VALUE OnAfterNotChange;
  };

  // Cmd and Resp are UTF-8 (null gives an empty text). A null hook table means no hooks.
  CLASS_VARS(unsigned short ID, unsigned short COMM_ID, QString const& Type, QString const& Group, QString const& Name,
             unsigned int Flag, CLASS_VARS_INDEX const* index, CLASS_ABSTRACT_VARSMEM_INFO* memInfo, char const* Cmd,
             char const* Resp, unsigned char Rev, unsigned char Ver, QString const& exportCategory,
             CLASS_VARS::_VARS_INIT_DESC const* hooks, QObject* parent = nullptr);
  // Empty descriptor without hooks, to be filled by FromJson.
  explicit CLASS_VARS(QObject* parent = nullptr);
  ~CLASS_VARS() override;

  virtual bool IsValid() const;
  virtual QJsonObject ToJson() const;
  virtual void ToXML(QXmlStreamWriter& writer);

  // Limits and defaults.
  virtual QVariant GetMaxValue() const = 0;
  virtual QVariant GetMinValue() const = 0;
  virtual QVariant GetDefaultValue(QVariant unused, VarsIndexArgs const& indexes) const = 0;
  template <class... I, VarsIfIndexes<I...> = 0> QVariant GetDefaultValue(QVariant const& unused, I... indexes) const
  {
    return GetDefaultValue(unused, VarsPackIndexes(indexes...));
  }

  // Reads and writes of the default cache by per-dimension indexes.
  virtual QVariant Get(QStringList const& sources, VarsIndexArgs const& indexes) = 0;
  template <class... I, VarsIfIndexes<I...> = 0> QVariant Get(QStringList const& sources, I... indexes)
  {
    return Get(sources, VarsPackIndexes(indexes...));
  }
  virtual void Set(QStringList const& sources, QVariant const& value, VarsIndexArgs const& indexes) = 0;
  template <class... I, VarsIfIndexes<I...> = 0>
  void Set(QStringList const& sources, QVariant const& value, I... indexes)
  {
    Set(sources, value, VarsPackIndexes(indexes...));
  }

  // Reset writes defaults through the write path; initialisation puts them straight into
  // the default cache (or hands them to the init function) without hooks or signal.
  virtual void ResetVar(QStringList const& sources) = 0;
  virtual void ResetIndex(QStringList const& sources, VarsIndexArgs const& indexes) = 0;
  template <class... I, VarsIfIndexes<I...> = 0> void ResetIndex(QStringList const& sources, I... indexes)
  {
    ResetIndex(sources, VarsPackIndexes(indexes...));
  }
  virtual void LinearResetIndex(QStringList const& sources, unsigned int linearIndex) = 0;
  virtual void InitVar() = 0;
  virtual void InitIndex(unsigned int unused, VarsIndexArgs const& indexes) = 0;
  template <class... I, VarsIfIndexes<I...> = 0> void InitIndex(unsigned int unused, I... indexes)
  {
    InitIndex(unused, VarsPackIndexes(indexes...));
  }
  virtual QVariant LinearGetDefaultValue(unsigned int linearIndex) const = 0;

  // Linear access to one element of a named cache instance ("" is the default cache).
  virtual QVariant LinearGetValue(QStringList const& sources, unsigned int linearIndex, QString const& cacheKey) = 0;
  virtual QVariant LinearGet(QStringList const& sources, unsigned int linearIndex, QString const& cacheKey) = 0;
  virtual void LinearGetAll(QStringList const& sources, bool onlyNotDefault, QString const& cacheKey) = 0;
  virtual void LinearSet(QStringList const& sources, QVariant const& value, unsigned int linearIndex,
                         QString const& cacheKey) = 0;
  virtual void LinearInitIndex(unsigned int linearIndex) = 0;
  virtual bool CallUserFunction(QStringList* sources, QVariant value, unsigned int linearIndex, void* userData) = 0;
  virtual void AddCacheInstance(QString const& cacheKey) = 0;
  virtual void RemoveCacheInstance(QString const& cacheKey) = 0;
  // Null only in an invalid variable built from JSON.
  virtual CLASS_VARS_ITEM* GetVarsItemObj() const = 0;

  // Whether every item of the default cache holds its default, as reading each item from
  // the default cache and comparing it with LinearGetDefaultValue would find, told without
  // reading them. Unknown where those reads would not come from the cache alone: a read
  // function, an index conversion function, no default cache, a cache whose size is not
  // the item count. No hook runs: the caller knows whether its hooks change the answer.
  enum class DefaultsState { Unknown, AllDefault, SomeDiffer };
  virtual DefaultsState DefaultCacheState() const = 0;
  // Whether a read in range takes the value from the cache and does nothing else but run
  // the hooks: the variable has its item and no read function.
  virtual bool ReadsTheCacheAlone() const = 0;
  // VarsKindByTypeWord(GetItemType()), without reading the type word where the item is
  // valid (a valid item always carries its kind's word).
  virtual VarsKind const* GetKind() const = 0;
  // Values kept in files (a session's saved values, backups) come back as the file gave
  // them. The element of the default cache as the value item keeps it, before the kind's
  // conversion that every read applies: a byte variable rebuilt from a file that gave 356
  // keeps 356, which LinearGet reads as 100, and one that gave "40" keeps that text.
  // Undefined for an element the cache does not hold.
  virtual QJsonValue LinearGetAsKept(unsigned int linearIndex) const = 0;
  // Whether a value of this variable's kind passes the write path's range test.
  virtual bool AcceptsValue(QVariant const& value) const = 0;

  unsigned short GetVarID() const { return m_id; }
  unsigned short GetCommID() const { return m_commId; }
  QString const& GetVarType() const { return m_type; }
  QString const& GetVarGroup() const { return m_group; }
  QString const& GetVarName() const { return m_name; }
  unsigned int GetFlags() const { return m_flag; }
  QString const& GetCmdStr() const { return m_cmd; }
  QString const& GetRespStr() const { return m_resp; }
  unsigned char GetVarRevision() const { return m_rev; }
  unsigned char GetVerVar() const { return m_ver; }
  QString const& GetExportCategory() const { return m_exportCategory; }
  CLASS_VARS_INDEX const* GetIndex() const { return m_index; }
  CLASS_ABSTRACT_VARSMEM_INFO* GetMemInfo() const { return m_memInfo; }
  unsigned int GetItemCount() const;
  unsigned int GetMaxLinearIndex() const;
  // Asked of the value item; a variable without item traces and answers empty or false.
  QString const& GetItemType() const;
  unsigned short GetItemSize() const;
  quint64 GetItemTotalSize() const;
  bool HasADefaultValue() const;
  bool HasMultipleDefaultValues() const;
  bool HasCache() const;

  // Per-dimension indexes closed by VARS_INDEX_END -> linear index.
  bool VerifyVarIndex(VarsIndexArgs const& indexes, unsigned int* linearIndex) const;
  // Exactly one index per dimension, no end marker.
  bool VerifyVarIndex(unsigned int const* indexes, unsigned int* linearIndex) const;
  // The list's length must equal the number of dimensions (empty without index).
  bool VerifyVarIndex(QList<unsigned int> const& indexes, unsigned int* linearIndex) const;
  // As VerifyVarIndex; on failure traces "Index error for <name>" and returns 4294967295.
  unsigned int GetLinearIndex(bool* ok, VarsIndexArgs const& indexes) const;
  template <class... I, VarsIfIndexes<I...> = 0> unsigned int GetLinearIndex(bool* ok, I... indexes) const
  {
    return GetLinearIndex(ok, VarsPackIndexes(indexes...));
  }
  unsigned int GetLinearIndex(unsigned int const* indexes, bool* ok) const;
  unsigned int GetLinearIndex(QList<unsigned int> const& indexes, bool* ok) const;
  bool VerifyLinearIndex(unsigned int linearIndex) const;
  // Out gets one entry per dimension (a single 0 without index).
  void GetIndexInArray(unsigned int linearIndex, unsigned int* out) const;
  void GetIndexInList(unsigned int linearIndex, QList<unsigned int>& out) const;
  // Identity unless the index carries a conversion function.
  bool IndexIntToExt(unsigned int* linearIndex) const;
  bool IndexExtToInt(unsigned int* linearIndex) const;

  // Descriptor fields only; builds and owns the index from "IndexObj". False on a missing
  // key (nothing changed) or an invalid index.
  bool FromJson(QJsonObject const& object);
  static QString GetTypeFromJson(QJsonObject const& object);

  // The lock that every access path takes, for a caller that makes several accesses one
  // step (a command's reads and write): the paths then take it again uncontended.
  VarsRecursiveLock* AccessLock() const { return &m_lock; }
  // The hook table the variable was given (null slots where it has none).
  _VARS_INIT_DESC const& GetHooks() const { return m_hooks; }

signals:
  // After every accepted write, with the value read back after storing it.
  void SIGNAL_NewValueEvent(CLASS_VARS* const varDesc, T_VAR_EVT_SRC srcEvt, DWord linearIndex, QVariant newValue);
  // Sent by the variable model's after-change hook; the engine itself never sends it.
  void SIGNAL_SaveVarRequest(CLASS_VARS* varDesc);

protected:
  // The typed access paths hold it across hooks, functions and the change signal.
  mutable VarsRecursiveLock m_lock;
  _VARS_INIT_DESC m_hooks;

  // Traces that the variable has no value item (invalid variable built from JSON).
  void TraceNoItem(VarsTraceSite const& site) const;

private:
  static void RegisterMetaTypes();
  unsigned int ComputeLinear(unsigned int const* values) const;

  unsigned short m_id = 0;
  unsigned short m_commId = 0;
  QString m_type;
  QString m_group;
  QString m_name;
  CLASS_ABSTRACT_VARSMEM_INFO* m_memInfo = nullptr;
  QString m_cmd;
  QString m_resp;
  unsigned char m_rev = 0;
  unsigned char m_ver = 0;
  QString m_exportCategory;
  bool m_ownsIndex = false;
  unsigned int m_flag = 0;
  CLASS_VARS_INDEX const* m_index = nullptr;
};
