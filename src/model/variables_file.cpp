// The variables description file: one typed variable per record, registered with the
// container, the action table, the group table, the scripts and the protocol names.

#include "model/actions.h"
#include "model/description_json.h"
#include "model/external_variables_loader.h"
#include "model/model_traces.h"
#include "model/model_variables_manager.h"
#include "model/var_hooks.h"
#include "model/vars_helpers.h"
#include "vars/vars_kind_table.h"

#include <QJsonArray>

#include <algorithm>

using namespace DescriptionJson;

namespace
{
// Internal read and write are always granted. IntAcc and ExtAcc add rights only for the exact
// texts RO, WO and RW: IntAcc "RW" with ExtAcc "RO" adds ReadByOthers, WriteByComIntern and
// ReadByExtern, and any other text adds nothing.
unsigned int FlagsOf(QJsonObject const& record)
{
  unsigned int flags = VarsFlags::ReadByInternal | VarsFlags::WriteByInternal;
  if (Text(record.value(QLatin1String("SameFilter"))) == QLatin1String("YES"))
    flags |= VarsFlags::SameValueFilter;
  QString const intAcc = Text(record.value(QLatin1String("IntAcc")));
  if (intAcc == QLatin1String("RO") || intAcc == QLatin1String("RW"))
    flags |= VarsFlags::ReadByOthers;
  if (intAcc == QLatin1String("WO") || intAcc == QLatin1String("RW"))
    flags |= VarsFlags::WriteByComIntern;
  QString const extAcc = Text(record.value(QLatin1String("ExtAcc")));
  if (extAcc == QLatin1String("RO") || extAcc == QLatin1String("RW"))
    flags |= VarsFlags::ReadByExtern;
  if (extAcc == QLatin1String("WO") || extAcc == QLatin1String("RW"))
    flags |= VarsFlags::WriteByExtern;
  return flags;
}

QString ExportCategoryOf(QJsonObject const& record)
{
  QString const category = Text(record.value(QLatin1String("ExportCategory")));
  // An export category of NONE becomes PC when Memorised holds anything but NONE; every other
  // category is kept as written.
  if (category == QLatin1String("NONE") && Text(record.value(QLatin1String("Memorised"))) != QLatin1String("NONE"))
    return QStringLiteral("PC");
  return category;
}

// A kind with the hooks of its variables, looked up once: every record names one.
struct KindAndHooks {
  VarsKind const* kind;
  CLASS_VARS::_VARS_INIT_DESC const* hooks;
};

KindAndHooks KindNamed(char const* typeWord)
{
  // The hooks are looked up by the kind's own type word, so kind and hooks agree; an unknown word
  // gives a null kind and null hooks.
  VarsKind const* const kind = VarsKindByTypeWord(QLatin1String(typeWord));
  return KindAndHooks{kind, kind != nullptr ? VarHooksOf(QLatin1String(kind->typeWord)) : nullptr};
}

// The description files name a kind by its size: "S<length>" for a text, "1" or "8" bits
// for a byte, "16" for a word and "32" for a double word.
KindAndHooks const* KindOfSize(QString const& typeSize)
{
  // Built once, on the first call; later calls return the addresses of the same four entries.
  static KindAndHooks const text = KindNamed("String");
  static KindAndHooks const byte = KindNamed("Byte");
  static KindAndHooks const word = KindNamed("Word");
  static KindAndHooks const doubleWord = KindNamed("DWord");
  // The S test comes first and matches anywhere in the text, so "S20" is a text; any size other
  // than 1, 8, 16 or 32 gives null.
  if (typeSize.contains(QLatin1Char('S')))
    return &text;
  if (typeSize == QLatin1String("1") || typeSize == QLatin1String("8"))
    return &byte;
  if (typeSize == QLatin1String("16"))
    return &word;
  if (typeSize == QLatin1String("32"))
    return &doubleWord;
  return nullptr;
}

int DecimalDigits(unsigned int value)
{
  // Zero counts as one digit; 9 gives 1 and 255 gives 3.
  int digits = 1;
  for (; value >= 10; value /= 10)
    ++digits;
  return digits;
}

// The most characters one item of the variable can count in a '#' report: its value's
// text at its longest, the 5 every item counts and the decimal digits of every index entry.
quint64 ReportCharactersPerItem(CLASS_VARS const& variable)
{
  // For example, a Word indexed over two dimensions whose largest values are 9 and 15 counts 5 + 5
  // + 1 + 2 = 13; a text counts its item size or its default's length, whichever is larger.
  quint64 characters = 5;
  VarsKind const* const kind = VarsKindByTypeWord(variable.GetItemType());
  if (kind != nullptr && kind->isText)
    characters += std::max<quint64>(variable.GetItemSize(),
                                    static_cast<quint64>(variable.LinearGetDefaultValue(0).toString().size()));
  else if (kind != nullptr && qstrcmp(kind->typeWord, "Byte") == 0)
    characters += 3;
  else if (kind != nullptr && qstrcmp(kind->typeWord, "Word") == 0)
    characters += 5;
  else
    characters += 10;
  if (CLASS_VARS_INDEX const* index = variable.GetIndex())
    for (unsigned int i = 0; i < index->GetNumberOfDimensions(); ++i)
      characters += static_cast<quint64>(DecimalDigits(index->GetDim(i)->GetMaxValue()));
  return characters;
}

// Keywords are handed over as bytes; only a JSON string carries any.
QByteArray BytesOf(QJsonValue const& value)
{
  return value.isString() ? value.toString().toUtf8() : QByteArray();
}

CLASS_VARS* MakeString(VarsDefinition const& a, QJsonObject const& data, QString const& typeSize)
{
  // The length follows the S, so "S20" gives 20. Min and Max keep only the low bits that fit a
  // char, and a default written as "0" means an empty text.
  auto const maxLength = static_cast<unsigned char>(typeSize.mid(1).toUInt(nullptr, 10));
  auto const minChar = static_cast<char>(LowBits(data.value(QLatin1String("Min"))));
  auto const maxChar = static_cast<char>(LowBits(data.value(QLatin1String("Max"))));
  QString defaultText = Text(data.value(QLatin1String("DefaultValue")));
  if (defaultText == QLatin1String("0"))
    defaultText.clear();
  QByteArray const defaultBytes = defaultText.toUtf8();
  return VarsMakeString(a, maxLength, minChar, maxChar, defaultBytes.constData());
}
} // namespace

bool CLASS_EXTERNAL_VARIABLES_LOADER::ParseVariablesJsonFile(QString const& path, QMap<QString, QString> const& scripts,
                                                             QString const& typedefFolder, RegularFile::Links links)
{
  QJsonObject root;
  // Returns false only when the root cannot be read; refused records are traced and skipped, and
  // the call still returns true.
  if (!ReadRoot(path, "ParseVariablesJsonFile", &root, links))
    return false;
  QJsonArray const records = root.value(QLatin1String("variables")).toArray();
  // The root is dropped once records holds the array, so only the records stay alive during the
  // loop.
  root = QJsonObject();
  // Room is made for what is already loaded plus every record, in the container, the action table
  // and the group table alike.
  int const room = m_container->GetVariables()->size() + records.size();
  m_container->Reserve(room);
  m_manager->GetActionVariablesAssociationContainer()->reserve(room);
  m_manager->GetVariablesGroups()->reserve(room);
  quint64 itemsLoaded = 0;
  quint64 reportCharacters = 0;
  // Both limits count everything already loaded, so a second file continues the totals of the
  // first.
  for (QSharedPointer<CLASS_VARS> const& loaded : *m_container->GetVariables()) {
    itemsLoaded += loaded->GetItemCount();
    reportCharacters += loaded->GetItemCount() * ReportCharactersPerItem(*loaded);
  }
  for (QJsonValue const element : records) {
    QJsonObject const record = element.toObject();
    CLASS_VARS* variable = BuildVariable(record, &itemsLoaded);
    // A variable that is built but too heavy for a report is deleted before registration, and its
    // items are taken off the count again.
    if (variable != nullptr && !WithinReportBudget(*variable, &reportCharacters)) {
      itemsLoaded -= variable->GetItemCount();
      delete variable;
      variable = nullptr;
    }
    if (variable != nullptr)
      RegisterVariable(variable, scripts, typedefFolder,
                       Text(record.value(QLatin1String("KPL"))) == QLatin1String("YES"));
  }
  return true;
}

bool CLASS_EXTERNAL_VARIABLES_LOADER::WithinReportBudget(CLASS_VARS const& variable, quint64* reportCharacters)
{
  // Weighed once built: its item count is already within its own limit, and its texts
  // tell its weight.
  quint64 const characters = variable.GetItemCount() * ReportCharactersPerItem(variable);
  // A variable is refused when its own weight, its item count times characters per item, would
  // push the running total past MaxReportCharacters; the total is then left unchanged.
  if (*reportCharacters + characters > MaxReportCharacters) {
    KY_TRACE_ERROR_IN("ParseVariablesJsonFile",
                      QStringLiteral("%1 refused: a report of its items could count %2 characters, taking the "
                                     "model beyond %3")
                          .arg(ModelTraceText(variable.GetVarName()))
                          .arg(characters)
                          .arg(MaxReportCharacters));
    return false;
  }
  *reportCharacters += characters;
  return true;
}

CLASS_VARS* CLASS_EXTERNAL_VARIABLES_LOADER::BuildVariable(QJsonObject const& record, quint64* itemsLoaded)
{
  QJsonObject const data = record.value(QLatin1String("Data")).toObject();
  VarsDefinition a;
  a.name = Text(record.value(QLatin1String("VarName")));
  a.type = Text(data.value(QLatin1String("Type_Size")));
  // The type is checked first and the item limit next, both before any other field is read; a
  // refusal at either step builds nothing.
  KindAndHooks const* const kind = KindOfSize(a.type);
  if (kind == nullptr) {
    KY_TRACE_ERROR_IN("ParseVariablesJsonFile", ModelTraceText(a.name) + " is of unknown type.");
    return nullptr;
  }
  a.index = m_manager->GetIndexesContainer()->FindIndexByName(Text(record.value(QLatin1String("IndexNameRef"))));
  // A variable without an index has one item; with an index, it has the index's item total, and
  // the running count must stay within MaxModelItems.
  quint64 const items = a.index == nullptr ? 1u : a.index->GetNumberOfItems();
  if (*itemsLoaded + items > MaxModelItems) {
    KY_TRACE_ERROR_IN("ParseVariablesJsonFile",
                      QStringLiteral("%1 refused: its %2 items would take the model beyond %3 items")
                          .arg(ModelTraceText(a.name))
                          .arg(items)
                          .arg(MaxModelItems));
    return nullptr;
  }
  *itemsLoaded += items;
  a.id = static_cast<unsigned short>(LowBits(record.value(QLatin1String("VarID"))));
  a.group = Text(record.value(QLatin1String("VarGroup")));
  a.flags = FlagsOf(record);
  a.hasCache = Text(record.value(QLatin1String("HasCache"))) == QLatin1String("YES");
  a.cmd = BytesOf(record.value(QLatin1String("VarCmd")));
  a.resp = BytesOf(record.value(QLatin1String("VarRes")));
  a.rev = static_cast<unsigned char>(LowBits(record.value(QLatin1String("REV"))));
  a.ver = static_cast<unsigned char>(LowBits(record.value(QLatin1String("VerVar"))));
  a.exportCategory = ExportCategoryOf(record);
  a.hooks = kind->hooks;

  // A kind without a numeric maker is built as a text from the type size and the Data fields.
  if (kind->kind->makeNumeric == nullptr)
    return MakeString(a, data, a.type);

  QJsonValue const minValue = data.value(QLatin1String("Min"));
  QJsonValue const maxValue = data.value(QLatin1String("Max"));
  QJsonValue const defValue = data.value(QLatin1String("DefaultValue"));
  unsigned int min = LowBits(minValue);
  unsigned int max = LowBits(maxValue);
  unsigned int def = LowBits(defValue);
  QJsonValue const enumRef = data.value(QLatin1String("EnumNameRef"));
  // When an enumeration is named and found, Min, Max and DefaultValue are read as its keys,
  // replacing the numbers; a name that finds no enumeration keeps the numbers.
  if (!enumRef.isUndefined() && !enumRef.isNull()) {
    if (CLASS_VARS_ENUM const* enumeration = m_manager->GetEnumeratorsContainer()->FindEnumByName(Text(enumRef))) {
      min = enumeration->GetValueByKey(Text(minValue));
      max = enumeration->GetValueByKey(Text(maxValue));
      def = enumeration->GetValueByKey(Text(defValue));
    }
  }
  return kind->kind->makeNumeric(a, min, max, def);
}

void CLASS_EXTERNAL_VARIABLES_LOADER::RegisterVariable(CLASS_VARS* variable, QMap<QString, QString> const& scripts,
                                                       QString const& typedefFolder, bool kpl)
{
  QString const& name = variable->GetVarName();
  // Lookups by name keep the first; a second definition is loaded but never found by name.
  // The protocol map is keyed by name and takes the keywords of the last definition: a client
  // reaches the first definition by those keywords only.
  if (m_container->FindVariableByName(name) != nullptr)
    KY_TRACE_ERROR_IN("ParseVariablesJsonFile", "Variable " + ModelTraceText(name) +
                                                    " is described more than once; the first record is used, with the "
                                                    "last record's protocol keywords");

  // The search above must run before the append, since afterwards it would find every name, the
  // new variable's own included.
  connect(variable, &CLASS_VARS::SIGNAL_NewValueEvent, m_container, &CLASS_VARIABLES_CONTAINER::SLOT_NewValueEvent);
  // From here on, the shared pointer in the list owns the variable.
  m_container->GetVariables()->append(QSharedPointer<CLASS_VARS>(variable));

  QSharedPointer<CLASS_ACTION> action;
  auto const script = scripts.constFind(name);
  // The action is chosen in this order: a variable with a script gets no action and a Lua instance
  // request; xDIESE, DIESE and xDIESE_KPL get their '#' action; the rest get an action chosen by
  // whether they cache.
  if (script != scripts.constEnd()) {
    action.reset(new CLASS_NO_ACTION());
    emit signal_RequestLuaVariableInstanceCreation(script.value(), variable, typedefFolder);
  } else if (name == QLatin1String("xDIESE") || name == QLatin1String("DIESE") || name == QLatin1String("xDIESE_KPL")) {
    if (name == QLatin1String("xDIESE_KPL"))
      action.reset(new CLASS_DIESE_KPL_ACTION());
    else
      action.reset(new CLASS_DIESE_ACTION());
    connect(action.data(), &CLASS_ACTION::signal_DieseAction, m_container, &CLASS_VARIABLES_CONTAINER::SLOT_DieseAction,
            Qt::UniqueConnection);
  } else if (variable->HasCache()) {
    action.reset(new CLASS_NO_ACTION());
  } else {
    action.reset(new CLASS_NO_CACHE_ACTION());
  }
  // The action and group tables are filled only once the variable is in the list; the protocol map
  // then gets the name with its command and response keywords and whether the record is KPL.
  m_manager->GetActionVariablesAssociationContainer()->insert(variable, action);
  m_manager->InsertCombinationOfGroupIdentifierWithItsVariables(variable->GetVarGroup(), variable);
  emit signal_InsertNameCommandResponseConnection(name, variable->GetCmdStr(), variable->GetRespStr(), kpl);
}
