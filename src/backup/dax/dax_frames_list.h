#pragma once

// The frames list of an extracted DAX configuration ("frameslist.json" in its FRAMES folder):
// which library slot takes which frame. Read from its bytes alone, so the bytes an archive
// brings are checked the same way with or without a device.

#include <QByteArray>
#include <QList>
#include <QString>

struct DaxFrameEntry {
  unsigned int slot = 0;
  QString name; // a bare file name: it is looked up in, and copied to, the frame libraries
};

namespace DaxFramesList
{

// Fills entries with the list's slots in the JSON object's key order and returns true; false
// (entries empty) when the text is not a JSON object. A key is read as a decimal slot number
// (0 when it is not a number); slots outside firstSlot to lastSlot are left out, and so is,
// with an error trace, a frame name that is not a bare name.
bool Parse(QByteArray const& content, unsigned int firstSlot, unsigned int lastSlot, QList<DaxFrameEntry>& entries);

} // namespace DaxFramesList
