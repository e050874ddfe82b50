#include "vars/vars_restore.h"

#include "traces/trace_format.h"
#include "traces/traces.h"
#include "vars/vars.h"
#include "vars/vars_kind_table.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace
{

// The value as JSON text, so that a trace tells the text "40" from the number 40.
QString JsonText(QJsonValue const& value)
{
  QByteArray const array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(array.mid(1, array.size() - 2));
}

} // namespace

bool VarsRestoredValue(CLASS_VARS const& target, CLASS_VARS const& saved, unsigned int savedIndex,
                       VarsRestoreCheck check, QVariant* value)
{
  QJsonValue const kept = saved.LinearGetAsKept(savedIndex);
  // The saved record names its own kind; a value of another JSON type than that kind's was
  // not written by it and is no value at all. Between kinds (a Bool saved for what is now a
  // Byte) the target's conversion decides.
  VarsKind const* const savedKind = saved.GetKind();
  VarsKind const* const kind = target.GetKind();
  QVariant converted;
  bool const fits = savedKind != nullptr && kept.type() == savedKind->savedJsonType && kind != nullptr &&
                    kind->fromFile(kept.toVariant(), &converted) &&
                    (check == VarsRestoreCheck::Kind || target.AcceptsValue(converted));
  if (!fits) {
    KY_TRACE_ERROR("The file's value " + TraceFormat::ClientText(JsonText(kept)) + " for " +
                   TraceFormat::EscapeControlCharacters(target.GetVarName()) + " at item " +
                   QString::number(savedIndex) + " is not one of its values: not restored");
    return false;
  }
  *value = converted;
  return true;
}
