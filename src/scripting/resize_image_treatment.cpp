/*
 * Imports one still image into a slot of the frame library. The file to import is judged by
 * ScriptFileAccess and read once. Its SHA-256 digest plus a counter names a library copy, an INI
 * information file and a PNG icon of at most 256 pixels a side, and the slot's thumbnail link is
 * pointed at that icon. Every result reaches the scripts as variable writes through
 * SIGNAL_SetVarValue. SetStatus marks a failure at once but lets the later steps run; the final
 * check then either writes the slot's variables or removes the new library files.
 */
#include "scripting/resize_image_treatment.h"

#include "scripting/script_file_access.h"
#include "traces/traces.h"
#include "utils/atomic_file.h"
#include "utils/ini_file.h"
#include "utils/install_paths.h"
#include "utils/utils.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QSettings>

namespace
{

// The two values written to xSTILL_IMPORT_STATUS; kIconSide bounds both sides of the icon, whose
// aspect ratio is kept.
constexpr int kStatusSuccess = 2;
constexpr int kStatusFailure = 10;
constexpr int kIconSide = 256;

QString FrameLibraryFolder()
{
  return InstallPaths::WebRoot() + QStringLiteral("/KY_FRAME_LIB/FrameLibrary");
}

QString IconFolder()
{
  return InstallPaths::WebRoot() + QStringLiteral("/KY_FRAME_LIB/IconFrameLibrary");
}

// One link per slot: slot 3 gives .../FRAMELIB_THUMBNAIL/STILL_LIBRARY_3.png.
QString ThumbnailLink(quint32 slotIndex)
{
  return InstallPaths::WebRoot() + QStringLiteral("/FRAMELIB_THUMBNAIL/STILL_LIBRARY_%1.png").arg(slotIndex);
}

} // namespace

CLASS_QEL_RESIZE_IMAGE_TREATMENT::CLASS_QEL_RESIZE_IMAGE_TREATMENT(QObject* parent)
    : CLASS_ABSTRACT_RESIZE_IMAGE_TREATMENT(parent)
{
}

bool CLASS_QEL_RESIZE_IMAGE_TREATMENT::CreateLinkOfThumbnail(QString const& target, QString const& link)
{
  if (CLASS_UTILS::ReplaceSymbolicLink(target, link))
    return true;
  KY_TRACE_ERROR(QStringLiteral("Cannot link \"%1\" to \"%2\"").arg(link, target));
  return false;
}

bool CLASS_QEL_RESIZE_IMAGE_TREATMENT::SLOT_CopyFile(QString i_SourceFilePath, QString i_DestinationFilePath)
{
  // The copy acts on the paths it judged, not on the texts given.
  ScriptFileAccess::JudgedPath const source = ScriptFileAccess::JudgeRead(i_SourceFilePath);
  // A refused source is carried forward as the destination, so the single check below reports
  // either refusal and the destination is not judged at all.
  ScriptFileAccess::JudgedPath const destination =
      source.IsRefused() ? source : ScriptFileAccess::JudgeWrite(i_DestinationFilePath);
  if (destination.IsRefused()) {
    KY_TRACE_ERROR(destination.refusal);
    return false;
  }
  // The source's followed target must be a file and the destination's folder must exist; the trace
  // names the paths as given, not as resolved.
  if (!QFileInfo(source.target).isFile() || !QDir(QFileInfo(destination.name).path()).exists()) {
    KY_TRACE_ERROR(QStringLiteral("One of this path doesn't exists: %1 and/or %2")
                       .arg(i_SourceFilePath, QFileInfo(i_DestinationFilePath).absolutePath()));
    return false;
  }
  if (ScriptFileAccess::CopyOver(source.target, destination.name))
    return true;
  KY_TRACE_ERROR(QStringLiteral("Cannot copy \"%1\" to \"%2\"").arg(i_SourceFilePath, i_DestinationFilePath));
  return false;
}

void CLASS_QEL_RESIZE_IMAGE_TREATMENT::SLOT_ImportImage(QString i_ImageToImportPath, quint32 i_SlotIndex,
                                                        QVariant i_SlotNumber)
{
  bool converted = false;
  // A slot number that does not convert counts as 0, so xSTILL_LIB_FILE_COUNT becomes 1; "7" would
  // give 8.
  int slotNumber = i_SlotNumber.toInt(&converted);
  if (!converted) {
    KY_TRACE_ERROR(QStringLiteral("Cannot convert slot number."));
    slotNumber = 0;
  }

  // This early return writes no variable, so xSTILL_IMPORT_REQUEST is left as it was.
  if (!QFileInfo(i_ImageToImportPath).isFile()) {
    KY_TRACE_ERROR(QFileInfo(i_ImageToImportPath).absoluteFilePath() + QStringLiteral(" is not a file"));
    return;
  }
  // A one-element index that addresses this slot's entry in each per-slot variable.
  std::vector<unsigned int> const slot{i_SlotIndex};
  // The imported file is deleted at the end: it must be a file the scripts may delete, and
  // not a link (whose target would be filed while the link went). From here on the import
  // acts on the path it judged.
  ScriptFileAccess::JudgedPath const judged = ScriptFileAccess::JudgeWrite(i_ImageToImportPath);
  QFileInfo const imported(judged.name);
  // The judge's refusal wins; otherwise a link standing at the name is refused.
  QString const refusal = judged.IsRefused()     ? judged.refusal
                          : imported.isSymLink() ? QFileInfo(i_ImageToImportPath).absoluteFilePath() + " is a link"
                                                 : QString();
  if (!refusal.isEmpty()) {
    // Nothing is copied or deleted: the request just ends as a failure.
    KY_TRACE_ERROR(refusal);
    SetVar("xSTILL_IMPORT_STATUS", {}, kStatusFailure);
    SetVar("xSTILL_IMPORT_REQUEST", {}, 0);
    return;
  }

  // Each failure below goes through SetStatus, which writes the failure status at once and lowers
  // this local value; the steps after it still run.
  int status = kStatusSuccess;
  QByteArray bytes;
  QFile file(judged.name);
  if (file.open(QIODevice::ReadOnly)) {
    bytes = file.readAll();
    file.close();
  } else {
    SetStatus(status);
  }
  // A short read fails the import, but the bytes read so far are still digested and used below.
  if (bytes.size() != imported.size())
    SetStatus(status);

  QString const digest = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
  LibraryFiles const files = ChooseLibraryFiles(digest);

  // SLOT_CopyFile judges the judged name and the library path again before copying.
  if (!SLOT_CopyFile(judged.name, files.copy))
    SetStatus(status);

  // A failure to write it does not fail the import; a link laid at its name is replaced.
  QString informationFailure;
  if (!IniFile::Write(
          files.information,
          [&](QSettings& information) {
            information.setValue(QStringLiteral("Name"), imported.fileName());
            information.setValue(QStringLiteral("Slot"), i_SlotIndex);
          },
          &informationFailure))
    KY_TRACE_ERROR("The frame information file cannot be written: " + informationFailure);

  // A picture beyond the size bound is never decoded: the import fails.
  QBuffer buffer(&bytes);
  QImageReader reader(&buffer);
  QString tooLarge;
  // A reader that finds no image size gives a null image and leaves tooLarge empty: no failure is
  // marked and no icon is saved.
  QImage const image = ScriptFileAccess::ReadBoundedImage(reader, i_ImageToImportPath, tooLarge);
  if (!tooLarge.isEmpty()) {
    KY_TRACE_ERROR(tooLarge);
    SetStatus(status);
  }
  if (!image.isNull() && !SaveIcon(image, files.icon))
    SetStatus(status);

  // A failed import keeps the slot's old thumbnail: its icon is about to be removed.
  if (status == kStatusSuccess && !CreateLinkOfThumbnail(files.icon, ThumbnailLink(i_SlotIndex)))
    SetStatus(status);

  if (status == kStatusSuccess) {
    // The dimensions come from the header through a fresh reader on the file, not from the decoded
    // image.
    QSize const size = QImageReader(judged.name).size();
    // The file count is set from the slot number given, not from a count of slots.
    SetVar("xSTILL_LIB_FILE_COUNT", {}, static_cast<uint>(slotNumber + 1));
    SetVar("xSTILL_IS_USED", slot, 0);
    SetVar("xSTILL_FILENAME", slot, imported.fileName());
    SetVar("xSTILL_HASHNAME", slot, files.name);
    SetVar("xSTILL_FILESIZE", slot, static_cast<qint64>(imported.size()));
    SetVar("xSTILL_FILE_IMAGE_WIDTH", slot, size.width());
    SetVar("xSTILL_FILE_IMAGE_HEIGHT", slot, size.height());
  } else {
    // A failed import takes its copy, information file and icon out of the library.
    RemoveLibraryFiles(files);
  }

  // This failure can come after the success variables were already written; the status still ends
  // as the failure value.
  if (!QFile::remove(judged.name))
    SetStatus(status);

  // The slot is marked valid on both paths, and the request is reset last, after the final status.
  SetVar("xSTILL_IS_VALID", slot, 1);
  SetVar("xSTILL_IMPORT_STATUS", {}, status);
  SetVar("xSTILL_IMPORT_REQUEST", {}, 0);
}

CLASS_QEL_RESIZE_IMAGE_TREATMENT::LibraryFiles
CLASS_QEL_RESIZE_IMAGE_TREATMENT::ChooseLibraryFiles(QString const& digest)
{
  LibraryFiles files;
  QString const library = FrameLibraryFolder();
  // The counter rises from 0 until the copy's name is free: if "<digest>.0" exists, the name
  // becomes "<digest>.1". The information file and icon take the same name, but only the copy is
  // checked.
  for (quint64 counter = 0;; ++counter) {
    files.name = digest + QLatin1Char('.') + QString::number(counter);
    files.copy = library + QLatin1Char('/') + files.name;
    // exists() follows links, so a dangling link reports false there; isSymLink keeps such a name
    // from being taken as free.
    if (!QFileInfo::exists(files.copy) && !QFileInfo(files.copy).isSymLink())
      break;
  }
  files.information = library + QStringLiteral("/INFO_") + files.name;
  files.icon = IconFolder() + QLatin1Char('/') + files.name;
  return files;
}

bool CLASS_QEL_RESIZE_IMAGE_TREATMENT::SaveIcon(QImage const& image, QString const& path)
{
  // A link may stand under the icon's name: it is judged as a script's destination, and the
  // file it leads to is written, by replacing that file's own name.
  ScriptFileAccess::JudgedPath const judged = ScriptFileAccess::JudgeWrite(path);
  if (judged.IsRefused()) {
    KY_TRACE_ERROR(judged.refusal);
    return false;
  }
  // Fits inside 256 x 256 with the aspect kept: a 1920 x 1080 image becomes 256 x 144.
  QImage const icon = image.scaled(kIconSide, kIconSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  // The PNG is written at the followed target, so a link under the icon's name leads the write to
  // its own target file.
  return AtomicFile::ReplaceWith(judged.target, [&](QIODevice& device) { return icon.save(&device, "PNG"); });
}

void CLASS_QEL_RESIZE_IMAGE_TREATMENT::SetStatus(int& status)
{
  // The scripts see the failure as soon as it happens; later calls write the same value again.
  SetVar("xSTILL_IMPORT_STATUS", {}, kStatusFailure);
  status = kStatusFailure;
}

void CLASS_QEL_RESIZE_IMAGE_TREATMENT::SetVar(char const* name, std::vector<unsigned int> const& index,
                                              QVariant const& value)
{
  emit SIGNAL_SetVarValue(QString::fromLatin1(name), index, value);
}

void CLASS_QEL_RESIZE_IMAGE_TREATMENT::RemoveLibraryFiles(LibraryFiles const& files)
{
  // Removal goes on after a failure: each path is tried once, and a failure is only traced.
  for (QString const& path : {files.icon, files.copy, files.information}) {
    if (!QFile::remove(path))
      KY_TRACE_ERROR(QStringLiteral("Cannot delete \"%1\"").arg(path));
  }
}
