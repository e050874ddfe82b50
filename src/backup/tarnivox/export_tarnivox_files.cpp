// The two XML files of a Tarnivox backup: "package.xml" describes the archive and the
// device, "VarMemory.xml" holds every memorised variable.

#include "backup/tarnivox/export_tarnivox.h"

#include "vars/vars.h"

#include <QFile>
#include <QXmlStreamWriter>

namespace
{

QString const kSchemaInstance = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");
QString const kSchema = QStringLiteral("http://www.w3.org/2001/XMLSchema");

// Opens the document in UTF-8 with indentation, starts the root element and declares the xsi and
// xsd prefixes on it. The root stays open, and the caller's writeEndDocument closes it along with
// any other open element.
void StartDocument(QXmlStreamWriter& writer, QString const& root)
{
  writer.setCodec("utf-8");
  writer.setAutoFormatting(true);
  writer.writeStartDocument();
  writer.writeStartElement(root);
  writer.writeAttribute(QStringLiteral("xmlns:xsi"), kSchemaInstance);
  writer.writeAttribute(QStringLiteral("xmlns:xsd"), kSchema);
}

} // namespace

QString CLASS_EXPORT_TARNIVOX::VariableText(QString const& name)
{
  CLASS_VARS* const variable = m_variablesContainer->FindVariableByName(name);
  return variable != nullptr ? variable->LinearGet(SRC_INTERNAL_REF, 0, QString()).toString() : QString();
}

// Writes VarMemory, then VarList, then one Var element for each variable that IsInVarMemory
// accepts, each filled by the variable's own ToXML. The result is false when the flush or any
// write fails, and the QFile closes the file when it leaves scope.
bool CLASS_EXPORT_TARNIVOX::ExportVarMemoryXml(QString const& folder)
{
  QFile file(folder + QStringLiteral("VarMemory.xml"));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return false;
  QXmlStreamWriter writer(&file);
  StartDocument(writer, QStringLiteral("VarMemory"));
  writer.writeStartElement(QStringLiteral("VarList"));
  for (QSharedPointer<CLASS_VARS> const& variable : *m_variablesContainer->GetVariables()) {
    if (!IsInVarMemory(*variable))
      continue;
    writer.writeStartElement(QStringLiteral("Var"));
    variable->ToXML(writer);
    writer.writeEndElement();
  }
  writer.writeEndDocument();
  return file.flush() && !writer.hasError();
}

bool CLASS_EXPORT_TARNIVOX::CreatePackageXmlForExport(QString const& name, int const& mask)
{
  QFile file(m_exportFolder + QStringLiteral("package.xml"));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return false;
  QString const dev = VariableText(QStringLiteral("xDEV"));
  QString const version = VariableText(QStringLiteral("xVER_UPDATER"));
  QString const variablesVersion = VariableText(QStringLiteral("xVER_VAR"));
  QXmlStreamWriter writer(&file);
  StartDocument(writer, QStringLiteral("PackageBackupItem"));
  // Attributes written after writeEmptyElement belong to that element until the next element
  // starts, so each attribute must follow its own element. FileType carries the export mask in
  // decimal: TYPE_VARMEMORY|TYPE_STILLS|TYPE_SNAPSHOTS gives 11, which the importer reads back as
  // its available mask.
  writer.writeEmptyElement(QStringLiteral("FileItem"));
  writer.writeAttribute(QStringLiteral("FileType"), QString::number(mask));
  writer.writeAttribute(QStringLiteral("ZipName"), name);
  writer.writeEmptyElement(QStringLiteral("DeviceItem"));
  writer.writeAttribute(QStringLiteral("Dev"), dev);
  // Id is GetDeviceName's text without the separator replacement that the archive name gets.
  writer.writeAttribute(QStringLiteral("Id"), GetDeviceName());
  writer.writeAttribute(QStringLiteral("Version"), version);
  writer.writeAttribute(QStringLiteral("Var_Version"), variablesVersion);
  writer.writeAttribute(QStringLiteral("Source"), QStringLiteral("Simulator"));
  writer.writeEndDocument();
  return file.flush() && !writer.hasError();
}
