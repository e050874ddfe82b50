/*
 * Inserts named flags and events into their containers, each name at most once, and wires every
 * new item's signal to its container's relay slot, which re-emits the name.
 */
#include "scripting/flags_events.h"

namespace
{
// Adds a named object once and wires its signal to the container's relay slot.
template <class Container, class Item, class Signal, class Slot>
void InsertOnce(Container* container, T_NAMED_LIST<Item>& list, QString const& name, Signal signal, Slot slot)
{
  // A duplicate name keeps the existing item and its single connection.
  if (list.Find(name))
    return;
  QSharedPointer<Item> const item(new Item(name));
  list.Append(item);
  QObject::connect(item.data(), signal, container, slot);
}
} // namespace

void CLASS_FLAGS_CONTAINER::InsertIntoFlagsContainer(QString const& name)
{
  InsertOnce(this, m_flags, name, &CLASS_FLAG::signal_FlagIsUp, &CLASS_FLAGS_CONTAINER::slot_FlagIsUp);
}

void CLASS_EVENTS_CONTAINER::InsertIntoEventsContainer(QString const& name)
{
  InsertOnce(this, m_events, name, &CLASS_EVENT::signal_EventIsUp, &CLASS_EVENTS_CONTAINER::slot_EventIsUp);
}
