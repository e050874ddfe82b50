#pragma once

// The model's catalogues of enumerations, dimensions and indexes. Each owns its objects
// in insertion order, refuses a name it already holds, and answers an exact,
// case-sensitive lookup. Pointers handed out stay valid until the catalogue is cleared;
// dimensions, indexes and variables point into the catalogues without owning.

#include "vars/vars_dim.h"
#include "vars/vars_enum.h"
#include "vars/vars_index.h"

#include <QHash>
#include <QList>
#include <QSharedPointer>
#include <QStringList>

// The list and a name index kept side by side; the index gives the same object as a walk
// of the list would, since a name is held once.
template <class T> class NamedCatalogue
{
public:
  T* Find(QString const& name) const { return m_byName.value(name, nullptr); }
  bool Holds(QString const& name) const { return m_byName.contains(name); }
  void Append(T* object)
  {
    m_byName.insert(object->GetName(), object);
    m_list.append(QSharedPointer<T>(object));
  }
  void Clear()
  {
    // Reads as empty before the objects go.
    QList<QSharedPointer<T>> old;
    old.swap(m_list);
    m_byName.clear();
    old.clear();
  }
  QList<QSharedPointer<T>>* List() { return &m_list; }

private:
  QList<QSharedPointer<T>> m_list;
  QHash<QString, T*> m_byName;
};

class CLASS_ENUMS_CONTAINER
{
public:
  CLASS_ENUMS_CONTAINER() = default;
  ~CLASS_ENUMS_CONTAINER() { ClearContainer(); }
  CLASS_ENUMS_CONTAINER(CLASS_ENUMS_CONTAINER const&) = delete;
  CLASS_ENUMS_CONTAINER& operator=(CLASS_ENUMS_CONTAINER const&) = delete;

  // Pairs key i with value i only when both lists have the same, non-zero length; a key
  // given twice keeps its later value. A name already held is ignored.
  void InsertIntoIndex(QString const& name, unsigned int const& min, unsigned int const& max, QStringList const& keys,
                       QStringList const& values);
  CLASS_VARS_ENUM* FindEnumByName(QString const& name) const { return m_catalogue.Find(name); }
  void ClearContainer() { m_catalogue.Clear(); }
  QList<QSharedPointer<CLASS_VARS_ENUM>>* GetEnumsContainer() { return m_catalogue.List(); }

private:
  NamedCatalogue<CLASS_VARS_ENUM> m_catalogue;
};

class CLASS_DIMENSIONS_CONTAINER
{
public:
  CLASS_DIMENSIONS_CONTAINER() = default;
  ~CLASS_DIMENSIONS_CONTAINER() { ClearContainer(); }
  CLASS_DIMENSIONS_CONTAINER(CLASS_DIMENSIONS_CONTAINER const&) = delete;
  CLASS_DIMENSIONS_CONTAINER& operator=(CLASS_DIMENSIONS_CONTAINER const&) = delete;

  // A name already held is ignored; a maximum below the minimum is refused with a trace.
  void InsertIntoIndex(QString const& name, unsigned int const& min, unsigned int const& max,
                       CLASS_VARS_ENUM* enumeration);
  CLASS_VARS_DIM* FindDimByName(QString const& name) const { return m_catalogue.Find(name); }
  void ClearContainer() { m_catalogue.Clear(); }
  QList<QSharedPointer<CLASS_VARS_DIM>>* GetDimensionsContainer() { return m_catalogue.List(); }

private:
  NamedCatalogue<CLASS_VARS_DIM> m_catalogue;
};

class CLASS_INDEXES_CONTAINER
{
public:
  CLASS_INDEXES_CONTAINER() = default;
  ~CLASS_INDEXES_CONTAINER() { ClearContainer(); }
  CLASS_INDEXES_CONTAINER(CLASS_INDEXES_CONTAINER const&) = delete;
  CLASS_INDEXES_CONTAINER& operator=(CLASS_INDEXES_CONTAINER const&) = delete;

  // A name already held is ignored. An index that cannot be built (a missing dimension,
  // more than 4294967295 items) is refused with a trace, so that no variable is ever
  // given it.
  void InsertIntoIndex(QString const& name, QList<CLASS_VARS_DIM const*> const& dimensions);
  CLASS_VARS_INDEX* FindIndexByName(QString const& name) const { return m_catalogue.Find(name); }
  void ClearContainer() { m_catalogue.Clear(); }
  QList<QSharedPointer<CLASS_VARS_INDEX>>* GetIndexesContainer() { return m_catalogue.List(); }

private:
  NamedCatalogue<CLASS_VARS_INDEX> m_catalogue;
};
