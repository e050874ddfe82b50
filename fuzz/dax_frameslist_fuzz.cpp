// Arbitrary contents for "frameslist.json" of an extracted DAX configuration, the list that
// tells a frame-library merge which frame goes to which slot. Input: a byte that picks the
// device's slot range, then the file.

#include "fuzz_support.h"
#include "fuzz_targets.h"

#include "backup/dax/dax_frames_list.h"
#include "utils/safe_names.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <limits>

namespace
{
struct SlotRange {
  unsigned int first;
  unsigned int last;
};

// The demo device's library, a wide one, a single slot, and every slot there is.
SlotRange const kRanges[] = {{0, 3}, {0, 999}, {7, 7}, {0, std::numeric_limits<unsigned int>::max()}};

// Slot to name as a merge applies the entries: a later entry for the same slot wins.
QMap<unsigned int, QString> BySlot(QList<DaxFrameEntry> const& entries)
{
  QMap<unsigned int, QString> frames;
  for (DaxFrameEntry const& entry : entries)
    frames.insert(entry.slot, entry.name);
  return frames;
}
} // namespace

int FuzzDaxFramesList(uint8_t const* data, size_t size)
{
  FuzzEnsureApplication();
  FuzzInput input(data, size);
  SlotRange const range = kRanges[input.Byte() % (sizeof kRanges / sizeof kRanges[0])];
  QByteArray const content = input.Rest();

  QList<DaxFrameEntry> entries{{1, QStringLiteral("left over")}};
  bool const read = DaxFramesList::Parse(content, range.first, range.last, entries);
  if (!read)
    FUZZ_CHECK(entries.isEmpty());
  // Only slots of the library and names that stay inside the library folders come out.
  for (DaxFrameEntry const& entry : entries) {
    FUZZ_CHECK(entry.slot >= range.first && entry.slot <= range.last);
    FUZZ_CHECK(SafeNames::IsSafeBareName(entry.name));
  }

  // The list as the export writes it for the same slots reads back to the same slots.
  QMap<unsigned int, QString> const frames = BySlot(entries);
  QJsonObject written;
  for (auto slot = frames.constBegin(); slot != frames.constEnd(); ++slot)
    written.insert(QString::number(slot.key()), slot.value());
  QList<DaxFrameEntry> again;
  FUZZ_CHECK(
      DaxFramesList::Parse(QJsonDocument(written).toJson(QJsonDocument::Indented), range.first, range.last, again));
  FUZZ_CHECK(again.size() == frames.size());
  FUZZ_CHECK(BySlot(again) == frames);
  return 0;
}

VDD_FUZZ_TARGET(FuzzDaxFramesList)
