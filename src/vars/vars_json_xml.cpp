// The descriptor's JSON and XML forms.

#include "vars/vars.h"

#include "traces/traces.h"
#include "vars/var_sources.h"
#include "vars/vars_index.h"
#include "vars/vars_item.h"
#include "vars/vars_kind_table.h"
#include "vars/vars_mem_info.h"
#include "vars/vars_traits.h"

#include <QXmlStreamWriter>

// Numbers go into JSON as int, except Flag, which goes as double so that a flag above 2147483647
// is not written as a negative number. ItemType comes from GetItemType(), the word that
// GetTypeFromJson reads back.
QJsonObject CLASS_VARS::ToJson() const
{
  QJsonObject object{{"Name", m_name},
                     {"Type", m_type},
                     {"Group", m_group},
                     {"ID", static_cast<int>(m_id)},
                     {"COMM_ID", static_cast<int>(m_commId)},
                     {"Rev", static_cast<int>(m_rev)},
                     {"Ver", static_cast<int>(m_ver)},
                     {"Flag", static_cast<double>(m_flag)},
                     {"Cmd", m_cmd},
                     {"Resp", m_resp},
                     {"ExportCat", m_exportCategory},
                     {"ItemType", GetItemType()}};
  // MemObj is written here, but FromJson never reads it back.
  if (m_memInfo != nullptr)
    object.insert("MemObj", m_memInfo->ToJson());
  if (m_index != nullptr)
    object.insert("IndexObj", m_index->ToJson());
  return object;
}

bool CLASS_VARS::FromJson(QJsonObject const& object)
{
  // All twelve keys must be present; if one is missing, the call fails before any field changes.
  for (char const* key :
       {"Name", "Type", "Group", "ID", "COMM_ID", "Rev", "Ver", "Flag", "Cmd", "Resp", "ExportCat", "ItemType"})
    if (!object.contains(QLatin1String(key)))
      return false;
  // A non-numeric value reads as 0, and the casts below then narrow the result to each field's own
  // width.
  auto number = [&object](char const* key) { return VarsConvert::TruncateToInt64(object.value(key).toDouble(0)); };
  m_name = object.value("Name").toString();
  m_type = object.value("Type").toString();
  m_group = object.value("Group").toString();
  m_cmd = object.value("Cmd").toString();
  m_resp = object.value("Resp").toString();
  m_exportCategory = object.value("ExportCat").toString();
  m_id = static_cast<unsigned short>(number("ID"));
  m_commId = static_cast<unsigned short>(number("COMM_ID"));
  m_rev = static_cast<unsigned char>(number("Rev"));
  m_ver = static_cast<unsigned char>(number("Ver"));
  m_flag = static_cast<unsigned int>(number("Flag"));
  // The index is deleted only when this object created it; an index given from outside is dropped
  // without being deleted.
  if (m_ownsIndex)
    delete m_index;
  m_index = nullptr;
  m_ownsIndex = false;
  // The memory info is cleared whatever the JSON holds.
  m_memInfo = nullptr;
  if (object.contains("IndexObj")) {
    auto* index = new CLASS_VARS_INDEX(object.value("IndexObj").toObject());
    // An invalid IndexObj fails the call after the scalar fields have already been replaced,
    // leaving the descriptor with no index.
    if (!index->IsValid()) {
      delete index;
      return false;
    }
    m_index = index;
    m_ownsIndex = true;
  }
  return true;
}

QString CLASS_VARS::GetTypeFromJson(QJsonObject const& object)
{
  return object.value("ItemType").toString();
}

void CLASS_VARS::ToXML(QXmlStreamWriter& writer)
{
  // Each value is read through the hooks; a number is padded with '0' to the width of the
  // maximum, a text goes out as it is (an empty text stays empty).
  VarsKind const* const kind = GetKind();
  bool const isText = kind != nullptr && kind->isText;
  // Text gets width 0, which leaves it unpadded; for a maximum of 255 the width is 3, so a value
  // of 7 is written as 007.
  int const width = isText ? 0 : GetMaxValue().toString().size();
  QStringList values;
  unsigned int const count = GetItemCount();
  for (unsigned int i = 0; i < count; ++i) {
    values.append(LinearGet(SRC_INTERNAL_REF, i, QString()).toString().rightJustified(width, QLatin1Char('0')));
    // The values of several items are separated by ',': one of them that holds a ',' is
    // written all the same, but a reader cannot tell it from two.
    if (isText && count > 1 && values.last().contains(QLatin1Char(',')))
      KY_TRACE_ERROR(QStringLiteral("The text %1 of %2 at %3 holds a \",\": it cannot come back whole from a backup.")
                         .arg(values.last().left(64), m_name, QString::number(i)));
  }
  writer.writeTextElement("VarValues", values.join(QLatin1Char(',')));
  writer.writeTextElement("Name", m_name);
  writer.writeTextElement("Group", m_group);
  if (m_index != nullptr) {
    m_index->ToXML(writer);
  } else {
    writer.writeStartElement("Range");
    writer.writeTextElement("int", "1");
    writer.writeEndElement();
  }
  writer.writeTextElement("Request", m_cmd);
  writer.writeTextElement("Answer", m_resp);
  // Memorized is false only for the exact category text NONE.
  writer.writeTextElement("Memorized", m_exportCategory == "NONE" ? "false" : "true");
  writer.writeTextElement("Shared", "eNONE");
  // Filter follows the read bit alone. For Access, both bits give RW, 0x8 alone gives RO, 0x10
  // alone gives WO, and neither gives an empty element; a flag of 0x18 gives RW.
  bool const externalRead = (m_flag & 0x8u) != 0;
  bool const externalWrite = (m_flag & 0x10u) != 0;
  writer.writeTextElement("Filter", externalRead ? "true" : "false");
  if (externalRead || externalWrite)
    writer.writeTextElement("Access", externalRead ? (externalWrite ? "RW" : "RO") : "WO");
  else
    writer.writeEmptyElement("Access");
  writer.writeTextElement("HasCache", HasCache() ? "true" : "false");
  // These update elements and Kpl/Kyp are constants, whatever the variable holds.
  writer.writeTextElement("UpdLCD", "false");
  writer.writeTextElement("UpdLED", "false");
  writer.writeTextElement("UpdWEB", "false");
  writer.writeTextElement("Kpl", "false");
  writer.writeTextElement("Kyp", "true");
  writer.writeTextElement("Revision", QString::number(m_rev));
}
