#include "backup/dax/dax_frames_list.h"

#include "traces/traces.h"
#include "utils/safe_names.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace DaxFramesList
{

bool Parse(QByteArray const& content, unsigned int firstSlot, unsigned int lastSlot, QList<DaxFrameEntry>& entries)
{
  entries.clear();
  QJsonParseError error{};
  QJsonDocument const document = QJsonDocument::fromJson(content, &error);
  if (!document.isObject())
    return false;
  QJsonObject const list = document.object();
  for (auto entry = list.constBegin(); entry != list.constEnd(); ++entry) {
    // A key that is not a number stands for slot 0.
    bool ok = false;
    unsigned int slot = entry.key().toUInt(&ok);
    if (!ok)
      slot = 0;
    if (slot < firstSlot || slot > lastSlot)
      continue;
    QString const name = entry.value().toString();
    // The name is joined to the library folders: one that is not a bare name would lead out.
    if (!SafeNames::IsSafeBareName(name)) {
      KY_TRACE_ERROR("The frame name of slot " + entry.key() + " is not a bare name; the frame is skipped");
      continue;
    }
    entries.append({slot, name});
  }
  return true;
}

} // namespace DaxFramesList
