#include "sessions/import_variables.h"

#include "model/model_variables_manager.h"
#include "sessions/saved_values_file.h"
#include "traces/trace_format.h"
#include "traces/traces.h"
#include "vars/var_sources.h"
#include "vars/vars_index.h"
#include "vars/vars_kind_table.h"
#include "vars/vars_restore.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <memory>

namespace
{

// A free-standing variable of the saved element's kind, or null for a kind we do not know.
std::unique_ptr<CLASS_VARS> BuildSavedVariable(QJsonObject const& element)
{
  VarsKind const* const kind = VarsKindByTypeWord(CLASS_VARS::GetTypeFromJson(element));
  return kind == nullptr ? nullptr : kind->fromJson(element);
}

unsigned int DimensionCount(CLASS_VARS const& variable)
{
  return variable.GetIndex() == nullptr ? 0u : variable.GetIndex()->GetNumberOfDimensions();
}

// Same number of dimensions assumed.
bool SameDimensionSizes(CLASS_VARS const& a, CLASS_VARS const& b)
{
  for (unsigned int d = 0; d < DimensionCount(a); ++d)
    if (a.GetIndex()->GetDim(d)->GetNumberOfValues() != b.GetIndex()->GetDim(d)->GetNumberOfValues())
      return false;
  return true;
}

enum class SavedValues { Complete, None, Unreadable };

// A hand-edited or uploaded file may hold a variable that the engine refuses, or fewer
// values than the variable's index describes items (an index alone could name billions).
// A variable without a value store is saved without values: there is nothing to restore.
SavedValues SavedValuesOf(CLASS_VARS const& saved, QJsonObject const& element)
{
  QJsonValue const values = element.value(QLatin1String("ItemObj")).toObject().value(QLatin1String("Values"));
  if (!saved.IsValid())
    return SavedValues::Unreadable;
  if (values.isUndefined())
    return SavedValues::None;
  bool const complete = values.isArray() && static_cast<unsigned int>(values.toArray().size()) == saved.GetItemCount();
  return complete ? SavedValues::Complete : SavedValues::Unreadable;
}

// Writes one saved item into the model only when it differs, so that equal values raise
// no change. A saved value the item could not hold is refused with a trace, as a client's
// write of it would be, and the item keeps its value.
void RestoreItem(CLASS_VARS& target, unsigned int targetIndex, CLASS_VARS const& saved, unsigned int savedIndex)
{
  QVariant value;
  if (!VarsRestoredValue(target, saved, savedIndex, VarsRestoreCheck::KindAndBounds, &value))
    return;
  if (target.LinearGet(SRC_INIT_REF, targetIndex, QString()) != value)
    target.LinearSet(SRC_INIT_REF, value, targetIndex, QString());
}

// Items go to the model's items with the same index values; the others keep their defaults.
void RestoreByIndexValues(CLASS_VARS& target, CLASS_VARS const& saved)
{
  target.ResetVar(SRC_INIT_REF);
  QList<unsigned int> indexValues;
  for (unsigned int i = 0; i < saved.GetItemCount(); ++i) {
    saved.GetIndexInList(i, indexValues);
    bool fits = false;
    unsigned int const targetIndex = target.GetLinearIndex(indexValues, &fits);
    if (fits)
      RestoreItem(target, targetIndex, saved, i);
  }
}

// At most `limit` bytes, without setting that much aside first: what is no regular file
// has no size to be checked before, and its read stops past the bound all the same.
QByteArray ReadUpTo(QFile& file, qint64 limit)
{
  constexpr qint64 kBlock = 64 * 1024;
  QByteArray content;
  while (content.size() < limit) {
    QByteArray const block = file.read(qMin(kBlock, limit - content.size()));
    if (block.isEmpty())
      break;
    content += block;
  }
  return content;
}

QString SavedValuesFileText(QString const& filePath)
{
  return "The saved values file '" + TraceFormat::EscapeControlCharacters(filePath) + "' ";
}

// The next stop writes the session's values over a session's own file: one that restores
// nothing is kept under a name of its own first. The platform's file is no session's and
// stays as it is. The refusal's trace text, saying where the file is now.
QString RefuseFile(QString const& filePath, QString const& why, RegularFile::Links links)
{
  QString const text = SavedValuesFileText(filePath) + why + ": no value is restored from it";
  if (links == RegularFile::Links::Follow)
    return text;
  QString const kept = SavedValuesFile::KeepAside(filePath);
  return text + (kept.isEmpty() ? QStringLiteral("; it could not be kept aside")
                                : "; it is kept as '" + TraceFormat::EscapeControlCharacters(kept) + "'");
}

} // namespace

CLASS_IMPORT_VARIABLES::CLASS_IMPORT_VARIABLES(CLASS_MODEL_VARIABLES_MANAGER* model)
    : m_container(model == nullptr ? nullptr : model->GetVariablesContainer())
{
}

CLASS_IMPORT_VARIABLES::~CLASS_IMPORT_VARIABLES()
{
  m_container = nullptr;
}

bool CLASS_IMPORT_VARIABLES::ImportVariables(QString const& filePath, bool upgrade, RegularFile::Links links)
{
  QFile file;
  RegularFile::Outcome const opened = RegularFile::Open(filePath, links, file, QIODevice::ReadOnly | QIODevice::Text);
  if (!opened.ok()) {
    KY_TRACE_ERROR("Error: Failed to open file '" + filePath + "'");
    // Nothing of a link or a FIFO is read, copied or moved: the stop replaces the name.
    if (opened.refused())
      KY_TRACE_ERROR(SavedValuesFileText(filePath) + opened.reason + ": it is not read, and no value is restored");
    return false;
  }
  if (m_container == nullptr) {
    KY_TRACE_ERROR("No variable model to restore '" + filePath + "' into");
    return false;
  }
  // A file far beyond what the variables could fill did not come from them; parsed, it
  // would hold many times its size in memory for as long as the program runs.
  qint64 const largest = SavedValuesFile::LargestReadableSize(*m_container);
  QByteArray const content = file.size() > largest ? QByteArray() : ReadUpTo(file, largest + 1);
  qint64 const size = qMax(file.size(), static_cast<qint64>(content.size()));
  file.close();
  if (size > largest) {
    KY_TRACE_ERROR(RefuseFile(
        filePath,
        QStringLiteral("holds %1 bytes, more than the %2 that this device's variables can fill").arg(size).arg(largest),
        links));
    return true;
  }
  if (content.isEmpty()) {
    KY_TRACE_ERROR("Error: File content '" + filePath + "' is empty.");
    return false;
  }

  // Text that does not parse, or lacks the list, restores nothing, as an empty list would.
  QJsonParseError parsing;
  QJsonDocument const document = QJsonDocument::fromJson(content, &parsing);
  if (parsing.error != QJsonParseError::NoError) {
    KY_TRACE_ERROR(RefuseFile(
        filePath, QStringLiteral("cannot be read (%1 at offset %2)").arg(parsing.errorString()).arg(parsing.offset),
        links));
    return true;
  }
  QJsonValue const list = document.object().value(QString());
  if (!list.isArray()) {
    KY_TRACE_ERROR(RefuseFile(filePath, QStringLiteral("holds no list of saved variables under the empty key"), links));
    return true;
  }
  QJsonArray const elements = list.toArray();
  for (QJsonValue const element : elements) {
    QJsonObject const object = element.toObject();
    std::unique_ptr<CLASS_VARS> saved = BuildSavedVariable(object);
    if (!saved)
      continue;
    QString const name = TraceFormat::EscapeControlCharacters(saved->GetVarName());
    CLASS_VARS* target = m_container->FindVariableByName(saved->GetVarName());
    if (target == nullptr) {
      KY_TRACE_ERROR("Cannot find variable named " + name);
      continue;
    }
    if (target->GetVarRevision() != saved->GetVarRevision()) {
      KY_TRACE_ERROR("We have not the same revision for " + name);
      return false;
    }
    if (upgrade && target->GetExportCategory() == QLatin1String("NONE"))
      continue;
    // Checked only once the variable is known to be wanted: values that cannot be read
    // skip their variable, never the checks above.
    SavedValues const values = SavedValuesOf(*saved, object);
    if (values == SavedValues::Unreadable) {
      KY_TRACE_ERROR("The saved values of " + name + " cannot be read and are not restored");
      continue;
    }
    if (DimensionCount(*target) != DimensionCount(*saved)) {
      KY_TRACE_ERROR("We have not the same dimensions number for " + name);
      return false;
    }
    if (values == SavedValues::None)
      continue;

    bool const sameCount = target->GetItemCount() == saved->GetItemCount();
    if (sameCount && SameDimensionSizes(*target, *saved)) {
      for (unsigned int i = 0; i < saved->GetItemCount(); ++i)
        RestoreItem(*target, i, *saved, i);
      continue;
    }
    if (sameCount)
      KY_TRACE_ERROR("We have not the same items number for " + name);
    RestoreByIndexValues(*target, *saved);
  }
  return true;
}
