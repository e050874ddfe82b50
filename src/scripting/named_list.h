#pragma once

// The list behind the timers, flags and events containers: shared objects in insertion
// order, found by exact name.

#include <QList>
#include <QSharedPointer>
#include <QString>

template <class T> class T_NAMED_LIST
{
public:
  QSharedPointer<T> Find(QString const& name) const
  {
    for (QSharedPointer<T> const& item : m_items)
      if (item->GetName() == name)
        return item;
    return {};
  }
  void Append(QSharedPointer<T> const& item) { m_items.append(item); }
  void RemoveFirst(QString const& name)
  {
    for (int position = 0; position < m_items.size(); ++position) {
      if (m_items.at(position)->GetName() == name) {
        m_items.removeAt(position);
        return;
      }
    }
  }
  // Swapped out before the objects go: an object's destruction must not meet a list being
  // changed.
  void Clear()
  {
    QList<QSharedPointer<T>> released;
    released.swap(m_items);
  }
  QList<QSharedPointer<T>>& Items() { return m_items; }

private:
  QList<QSharedPointer<T>> m_items;
};
