// The package description written into every log package, and the packed version it carries.
#include "traces/traces.h"
#include "traces/traces_export.h"

#include <QDomDocument>
#include <QFile>
#include <QXmlStreamWriter>

// Builds the description as a DOM. The root is PackageBackupItem with the two XML Schema namespace
// declarations. It has a FileItem child carrying the zip name and file type, and a DeviceItem
// child carrying the device code, card id, version and variables version as attributes.
bool WritePackageXml(QString const& path, QString const& zipName, unsigned short fileType, unsigned short deviceCode,
                     unsigned int cardId, unsigned int version, unsigned int variablesVersion)
{
  QDomDocument document;
  QDomElement root = document.createElement(QStringLiteral("PackageBackupItem"));
  root.setAttribute(QStringLiteral("xmlns:xsd"), QStringLiteral("http://www.w3.org/2001/XMLSchema"));
  root.setAttribute(QStringLiteral("xmlns:xsi"), QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"));
  document.appendChild(root);

  QDomElement fileItem = document.createElement(QStringLiteral("FileItem"));
  fileItem.setAttribute(QStringLiteral("ZipName"), zipName);
  fileItem.setAttribute(QStringLiteral("FileType"), fileType);
  root.appendChild(fileItem);

  QDomElement deviceItem = document.createElement(QStringLiteral("DeviceItem"));
  deviceItem.setAttribute(QStringLiteral("Dev"), deviceCode);
  deviceItem.setAttribute(QStringLiteral("Id"), cardId);
  deviceItem.setAttribute(QStringLiteral("Version"), version);
  deviceItem.setAttribute(QStringLiteral("Var_Version"), variablesVersion);
  root.appendChild(deviceItem);

  QByteArray text;
  {
    // The stream writer lives only in this block and writes nothing but the XML declaration into
    // text; the DOM output below carries no declaration of its own.
    QXmlStreamWriter writer(&text);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
  }
  // Keeps the declaration on its own line before the root element.
  if (!text.endsWith('\n'))
    text.append('\n');
  // Serialises the DOM with an indentation of one space per level.
  text.append(document.toByteArray(1));

  QFile file(path);
  // A short write counts as a failure just as a failed open does.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size()) {
    KY_TRACE_ERROR("Cannot write the package description " + path);
    return false;
  }
  return true;
}

// Packs "a.b.c" into one number: a shifted left 24, b shifted left 16, c in the low bits, and bit
// 31 set for a trailing 'b'. Example: "1.2.3b" gives 0x81020003. Any other count of non-empty
// parts is traced and gives 0.
unsigned int EncodeUpdaterVersion(QString const& version)
{
  QStringList parts = version.split(QLatin1Char('.'), Qt::SkipEmptyParts);
  if (parts.size() != 3) {
    KY_TRACE_ERROR("Wrong updater version format " + version);
    return 0;
  }
  unsigned int beta = 0;
  if (parts[2].endsWith(QLatin1Char('b'), Qt::CaseInsensitive)) {
    // Every 'b' in the third part is removed, not only the trailing one, before it is read as a
    // number.
    parts[2].remove(QLatin1Char('b'), Qt::CaseInsensitive);
    beta = 1u << 31;
  }
  // A part that is no number counts as 0, untraced ("XX.XX.XX" is the version of an
  // installation without version.ini).
  auto number = [](QString const& part) {
    bool ok = false;
    unsigned int const value = part.toUInt(&ok, 10);
    return ok ? value : 0u;
  };
  return (number(parts[0]) << 24) | (number(parts[1]) << 16) | number(parts[2]) | beta;
}
