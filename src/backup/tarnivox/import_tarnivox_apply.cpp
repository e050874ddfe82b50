// The second call of an import: every category that the archive holds, the caller selects
// and may be uploaded is put back; the variable memory is written through the model.

#include "backup/tarnivox/import_tarnivox.h"
#include "backup/tarnivox/var_memory_value.h"

#include "traces/traces.h"
#include "utils/regular_file.h"
#include "vars/vars.h"
#include "vars/vars_index.h"

#include <QFile>
#include <QFileInfo>

namespace
{

// True only when every bit of bits is set in mask, so a bits of 0 always passes. Example: mask 0x6
// with bits 0x4 gives true; with bits 0x3 it gives false. The cast makes a negative mask such as
// -1 read as all bits set.
bool Contains(int mask, unsigned int bits)
{
  return (static_cast<unsigned int>(mask) & bits) == bits;
}

// The tag a restored value is written with, from the variable's write flags.
T_VAR_EVT_SRC SourceFor(CLASS_VARS const& variable)
{
  // Bit 0x10 is tested first, so a variable with both 0x10 and 0x4 set gets SRC_EXTERN_REF. A
  // variable with neither gets SRC_COM_IGNORE_REF.
  if (variable.GetFlags() & 0x10u)
    return SRC_EXTERN_REF;
  if (variable.GetFlags() & 0x4u)
    return SRC_INTERNAL_REF;
  return SRC_COM_IGNORE_REF;
}

} // namespace

// Categories run in m_categories order. A category runs only when all its type bits are in
// m_availableMask (filled by the unpack), all are in userFileType, and it may be uploaded. A
// failure is recorded in ok but never stops the loop. The uploads folder is cleared and the
// finished signal is sent whatever the outcome; the simulation is stopped only when every category
// succeeded.
bool CLASS_IMPORT_TARNIVOX::ApplyImportPlatforms(int const& userFileType, int const& plumoxFileType,
                                                 int const& varMemoryFileType)
{
  bool ok = true;
  for (CLASS_TARNIVOX_FILE_BACKUP_ITEM const& category : m_categories) {
    unsigned int const type = category.GetFileType();
    if (!Contains(m_availableMask, type) || !Contains(userFileType, type) || !category.GetCanBeUploaded())
      continue;
    switch (type) {
    case TYPE_VARMEMORY:
      // The import is called before "&& ok", so short-circuiting never skips it after an earlier
      // category has failed.
      ok = ImportVarMemory(category, varMemoryFileType) && ok;
      break;
    case TYPE_STILLS:
      ok = ImportStillLib(category) && ok;
      break;
    case TYPE_EDIDS:
      ok = ImportEdidLib(category) && ok;
      break;
    case TYPE_PLUMOX:
      ok = ImportPlumox(category, plumoxFileType) && ok;
      break;
    // A type with no case is passed over and leaves ok unchanged.
    default:
      break;
    }
  }
  ClearDir(m_uploadsFolder);
  emit SIGNAL_ImportExportIsFinished();
  if (ok)
    emit SIGNAL_StopSimulation();
  return ok;
}

// The folder that the unpack step may already have made is reused; it is unzipped only when
// absent. Each start element "Var" in VarMemory.xml is handed to ImportOneVar. A variable that
// cannot be written is only traced, and the method still returns true.
bool CLASS_IMPORT_TARNIVOX::ImportVarMemory(CLASS_TARNIVOX_FILE_BACKUP_ITEM const& item, int const& mask)
{
  QString const unpackFolder = m_importFolder + item.GetZipName();
  QString const zipFile = unpackFolder + QStringLiteral(".zip");
  if (!QFileInfo::exists(unpackFolder) && !UnZipArchive(zipFile, unpackFolder, true)) {
    KY_TRACE_ERROR(QStringLiteral("Cannot unzip VarMemory archive on : %1 to: %2").arg(zipFile, item.GetFilesPath()));
    return false;
  }
  QString const path = unpackFolder + QStringLiteral("/xml/VarMemory.xml");
  QFile file;
  RegularFile::Outcome const opened =
      RegularFile::Open(path, RegularFile::Links::Follow, file, QIODevice::ReadOnly | QIODevice::Text);
  if (!opened.ok()) {
    KY_TRACE_ERROR(QStringLiteral("Error: Cannot read file %1:%2").arg(path, opened.reason));
    return false;
  }
  // Within one file, the fields carry over from one Var to the next. Clearing them here keeps the
  // first Var from taking values left by an earlier import.
  m_name.clear();
  m_group.clear();
  m_values.clear();
  m_revision.clear();
  m_xmlReader.setDevice(&file);
  while (!m_xmlReader.atEnd()) {
    m_xmlReader.readNext();
    if (m_xmlReader.isStartElement() && m_xmlReader.name() == QLatin1String("Var"))
      ImportOneVar(mask);
  }
  // This detaches the reader from file, which is a local destroyed on return.
  m_xmlReader.clear();
  return true;
}

// Called with the reader on a Var start element. The first end element it meets closes the Var.
// The Var is written when its group is in no filter, or when mask holds every bit of its filter's
// mask. Example: a filter mask of 0x6 and a mask of 0x2 give 0x2 & 0x6 = 0x2, which is not 0x6, so
// the Var is skipped.
void CLASS_IMPORT_TARNIVOX::ImportOneVar(int const& mask)
{
  // Children whose text is read and thrown away, so that they do not count as the Var's end.
  static QStringList const unusedTexts{"Request",  "Answer", "Memorized", "Shared", "Filter", "Access",
                                       "HasCache", "UpdLCD", "UpdLED",    "UpdWEB", "Kpl",    "Kyp"};
  // Steps past the Var start element itself.
  m_xmlReader.readNext();
  while (!m_xmlReader.atEnd()) {
    if (m_xmlReader.isEndElement()) {
      // The end of the Var (or of a child this reader does not know): the Var is complete.
      bool belongs = false;
      int const filterMask =
          RecoverMaskValueOfTheGroupOfTheFilteredVariableIfItBelongsToOneOfTheGroupsConcerned(m_group, belongs);
      if ((!belongs || (mask & filterMask) == filterMask) &&
          !ImportVariableInTheVariablesContainer(m_name, m_revision, m_values))
        KY_TRACE_ERROR(QStringLiteral("Cannot import variable: ") + m_name);
      return;
    }
    if (!m_xmlReader.isStartElement()) {
      m_xmlReader.readNext();
      continue;
    }
    QStringRef const child = m_xmlReader.name();
    if (child == QLatin1String("Name")) {
      m_name = ReadXMLElementText();
    } else if (child == QLatin1String("Group")) {
      m_group = ReadXMLElementText();
    } else if (child == QLatin1String("VarValues")) {
      m_values = ReadXMLElementText();
    } else if (child == QLatin1String("Revision")) {
      m_revision = ReadXMLElementText();
    } else if (child == QLatin1String("Range")) {
      // The texts of the range are returned but not used here.
      ReadRangeElement();
    } else if (child == QLatin1String("Bounds")) {
      // The bound attributes are read and dropped; readNext then leaves the Bounds start element.
      ReadXMLAttributeText(QStringLiteral("Min"), false);
      ReadXMLAttributeText(QStringLiteral("Max"), false);
      ReadXMLAttributeText(QStringLiteral("Def"), true);
      m_xmlReader.readNext();
    } else if (unusedTexts.contains(child.toString())) {
      ReadXMLElementText();
    } else {
      m_xmlReader.readNext();
      continue;
    }
    // The whitespace between two children.
    m_xmlReader.readNext();
  }
}

// Gathers the text of each child start element until "</Range>", then steps past that end tag. The
// end of the document also stops it, with the texts gathered so far.
QStringList CLASS_IMPORT_TARNIVOX::ReadRangeElement()
{
  QStringList texts;
  m_xmlReader.readNext();
  while (!m_xmlReader.atEnd()) {
    if (m_xmlReader.isEndElement() && m_xmlReader.name() == QLatin1String("Range")) {
      m_xmlReader.readNext();
      break;
    }
    if (m_xmlReader.isStartElement()) {
      texts << ReadXMLElementText();
      m_xmlReader.readNext();
    } else {
      m_xmlReader.readNext();
    }
  }
  return texts;
}

// The first filter, in m_filters order, whose groups contain the group gives its mask. With no
// match, belongs is false and -1 is returned.
int CLASS_IMPORT_TARNIVOX::RecoverMaskValueOfTheGroupOfTheFilteredVariableIfItBelongsToOneOfTheGroupsConcerned(
    QString const& group, bool& belongs)
{
  for (CLASS_TARNIVOX_VARMEMORY_BACKUP_FILTERS const& filter : m_filters) {
    if (filter.GetGroups().contains(group)) {
      belongs = true;
      return filter.GetMask();
    }
  }
  belongs = false;
  return -1;
}

// The name is looked up as given, then with an "x" before it: "Volume" not found leads to
// "xVolume". An unknown variable, or one that a backup does not hold, returns true. The caller
// therefore adds no second trace for it.
bool CLASS_IMPORT_TARNIVOX::ImportVariableInTheVariablesContainer(QString const& name, QString const& revision,
                                                                  QString const& values)
{
  QString targetName = name;
  CLASS_VARS* variable = m_variablesContainer->FindVariableByName(targetName);
  if (variable == nullptr) {
    targetName = QStringLiteral("x") + name;
    variable = m_variablesContainer->FindVariableByName(targetName);
  }
  if (variable == nullptr) {
    KY_TRACE_ERROR(QStringLiteral("The imported variable x%1 has not been found in the variables container").arg(name));
    return true;
  }
  // Identity, state and request variables are never in a backup: a file that names them
  // does not write them.
  if (!IsInVarMemory(*variable)) {
    KY_TRACE_ERROR(
        QStringLiteral("The imported variable %1 is not one that a backup holds: it is not written").arg(targetName));
    return true;
  }
  unsigned int const count = variable->GetItemCount();
  // A text of one item is the whole element text, its commas included.
  QStringList const texts =
      VarMemoryValue::IsText(*variable) && count == 1 ? QStringList{values} : values.split(QLatin1Char(','));
  // Only the low byte of the revision is compared: "257" matches a revision of 1.
  if ((revision.toUInt() & 0xFFu) != variable->GetVarRevision()) {
    KY_TRACE_ERROR(QStringLiteral("The imported variable %1 does not have the same revision number").arg(targetName));
    return false;
  }
  T_VAR_EVT_SRC const source = SourceFor(*variable);
  // The count of texts may exceed the item count by one, and that last text is never read.
  // Example: for three items, "1,2,3," splits into four texts, the last one empty, and is
  // accepted.
  if (static_cast<unsigned int>(texts.size()) != count && static_cast<unsigned int>(texts.size()) != count + 1) {
    KY_TRACE_ERROR(QStringLiteral("The imported variable %1 does not have the same number of elements %2 instead of %3")
                       .arg(targetName, QString::number(texts.size()), QString::number(count)));
    return false;
  }
  int const dimensions = variable->GetIndex() != nullptr ? variable->GetIndex()->GetNumberOfDimensions() : 0;
  // At least one slot is kept so that data() is valid. For a variable with no dimensions the index
  // sent stays empty.
  std::vector<unsigned int> perDimension(static_cast<size_t>(qMax(dimensions, 1)));
  for (unsigned int linear = 0; linear < count; ++linear) {
    QVariant value;
    if (!VarMemoryValue::Convert(*variable, texts.at(static_cast<int>(linear)), value)) {
      KY_TRACE_ERROR(QStringLiteral("The imported value %1 of %2 at %3 is not one of its values: not written")
                         .arg(texts.at(static_cast<int>(linear)).left(64), targetName, QString::number(linear)));
      // Only this element is skipped; the rest are still sent and the method still returns true.
      continue;
    }
    std::vector<unsigned int> index;
    if (dimensions > 0) {
      variable->GetIndexInArray(linear, perDimension.data());
      index = perDimension;
    }
    // The value is not set here. It is emitted under targetName, which may carry the "x" prefix.
    emit SIGNAL_SetVarValue(targetName, index, value, source);
  }
  return true;
}
