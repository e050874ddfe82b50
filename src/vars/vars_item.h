#pragma once

// The value store behind every typed variable: the layout of its values (name, size of
// one element, element count, type word) and the named cache instances that hold them.
// The instance under the empty key is the default cache, which every ordinary read and
// write addresses. The typed items (vars_items.h) hold the limits, the defaults and the
// values themselves; this base answers the layout questions and the common JSON part.

#include <QJsonObject>
#include <QString>

class CLASS_VARS_ITEM
{
public:
  CLASS_VARS_ITEM(QString const& name, unsigned short size, unsigned int count, bool hasCache, bool hasDefault,
                  QString const& type);
  CLASS_VARS_ITEM();
  virtual ~CLASS_VARS_ITEM();
  CLASS_VARS_ITEM(CLASS_VARS_ITEM const&) = delete;
  CLASS_VARS_ITEM& operator=(CLASS_VARS_ITEM const&) = delete;

  virtual bool HasMultipleDefaultValues() const = 0;
  virtual QJsonObject ToJson() const;
  virtual void AddCacheInstance(QString const& key) = 0;
  virtual void RemoveCacheInstance(QString const& key);

  QString const& GetName() const { return m_name; }
  unsigned short GetItemSize() const { return m_size; }
  unsigned int GetItemCount() const { return m_count; }
  bool HasCache() const { return m_hasCache; }
  bool HasDefaultValue() const { return m_hasDefault; }
  bool IsValid() const { return m_valid; }
  QString const& GetItemType() const { return m_type; }

  // Reads "Name", "Size", "Count", "HasCache", "HasDefault"; false (nothing changed) when one is missing.
  bool FromJson(QJsonObject const& object);
  // The text under "Type", or "" when missing or not a text.
  static QString GetTypeFromJson(QJsonObject const& object);

protected:
  // The typed item keeps the instances; the base removes them through these.
  virtual bool HasCacheInstances() const = 0;
  virtual bool EraseCacheInstance(QString const& key) = 0;

  void SetValid() { m_valid = true; }
  void SetItemType(QString const& type) { m_type = type; }

private:
  QString m_name;
  unsigned short m_size;
  unsigned int m_count;
  bool m_hasCache;
  bool m_hasDefault;
  bool m_valid = false;
  QString m_type;
};
