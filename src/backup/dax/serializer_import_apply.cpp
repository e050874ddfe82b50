// Loading an extracted configuration into the device: the frame library by its merge
// method, the Plumox settings and the variable modules.

#include "backup/dax/dax_bindings.h"
#include "backup/dax/dax_common_functions.h"
#include "backup/dax/dax_frames_list.h"
#include "backup/dax/dax_module_table.h"
#include "backup/dax/dax_paths.h"
#include "backup/dax/serializer_import.h"
#include "traces/traces.h"
#include "utils/regular_file.h"
#include "utils/safe_names.h"
#include "utils/utils.h"
#include "vars/vars.h"
#include "vars/vars_dim.h"
#include "vars/vars_index.h"
#include "vars/vars_restore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QThread>

namespace
{
// Shorthand for the import bindings. The helpers below take their variables, dimension and method
// values from it.
DaxImportBindings const& B()
{
  return DaxImport();
}

// Requests the write through DaxEmitSetVar with the slot as the single index, instead of setting
// the variable directly.
void WriteSlot(CLASS_VARS* variable, unsigned int slot, QVariant const& value)
{
  DaxEmitSetVar(variable->GetVarName(), value, {slot});
}

// Maps the slot to the variable's linear index through DaxSlotIndex. A slot that cannot be mapped
// reads as 0, so ImportFrames treats it as not valid.
unsigned int ReadSlot(CLASS_VARS* variable, unsigned int slot)
{
  unsigned int linear = 0;
  return DaxSlotIndex(variable, slot, &linear) ? DaxRead(variable, linear).toUInt() : 0u;
}

// Same mapping as ReadSlot; an unmappable slot gives an empty text.
QString ReadSlotText(CLASS_VARS* variable, unsigned int slot)
{
  unsigned int linear = 0;
  return DaxSlotIndex(variable, slot, &linear) ? DaxRead(variable, linear).toString() : QString();
}

// "abcd.2" stored where abcd.2 and abcd.3 exist becomes "abcd.4".
QString StoredName(QString const& name, QDir const& target)
{
  int const dot = name.indexOf('.');
  QString const base = dot < 0 ? name : name.left(dot);
  bool ok = false;
  // With no dot, or a suffix that is not a number, counting starts at 0, so "abcd" becomes
  // "abcd.0", or the first number above that is free.
  unsigned int number = dot < 0 ? 0u : name.mid(dot + 1).toUInt(&ok);
  if (!ok)
    number = 0;
  // Only a number with no file yet in the target is returned, so existing library files are never
  // overwritten.
  while (target.exists(base + "." + QString::number(number)))
    ++number;
  return base + "." + QString::number(number);
}

// A failed removal is only traced; callers carry on.
void RemoveFile(QString const& path)
{
  if (!QFile::remove(path))
    KY_TRACE_ERROR("Failed to remove " + path);
}

// Frees an occupied slot. Its thumbnail points at the empty frame, the files stored under its hash
// name are removed, it is marked not valid, and the library's file count drops by one.
void RemoveSlotFrame(unsigned int slot)
{
  QString const hash = ReadSlotText(B().stillHashName, slot);
  if (!CLASS_UTILS::ReplaceSymbolicLink(DaxPaths::NoFrameImage(), DaxPaths::Thumbnail(slot)))
    KY_TRACE_ERROR("Cannot point the thumbnail of slot " + QString::number(slot) + " at the empty frame");
  // A hash name that is not a bare name would lead out of the libraries: nothing is removed.
  if (SafeNames::IsSafeBareName(hash)) {
    // The frame's info file, its image and its icon share the hash name across the two libraries.
    RemoveFile(DaxPaths::FrameLibrary() + "/INFO_" + hash);
    RemoveFile(DaxPaths::FrameLibrary() + "/" + hash);
    RemoveFile(DaxPaths::IconFrameLibrary() + "/" + hash);
  } else {
    KY_TRACE_ERROR("The frame name of slot " + QString::number(slot) + " is not a bare name; its files are kept");
  }
  // Only the valid flag is cleared; the slot's other variables keep their old values until
  // AddFrame rewrites them.
  WriteSlot(B().stillIsValid, slot, 0);
  unsigned int const count = DaxRead(B().stillFileCount).toUInt();
  // The count never wraps below zero.
  DaxEmitSetVar(B().stillFileCount->GetVarName(), count > 0 ? count - 1 : 0u);
}

// Copies one frame of the archive into the device libraries under free numbered names, then
// describes it in the slot's variables. The path building expects dataFolder to end with a
// separator.
void AddFrame(QString const& dataFolder, unsigned int slot, QString const& name)
{
  QDir const source(dataFolder + "FRAMES/FrameLibrary");
  QDir const frames(DaxPaths::FrameLibrary());
  QDir const icons(DaxPaths::IconFrameLibrary());
  QDir().mkpath(frames.path());
  QDir().mkpath(icons.path());
  // The filter also treats wildcard characters in the name as patterns. The startsWith test keeps
  // only the files whose names really begin with the frame name. Each file gets its own free
  // number in the frame library.
  for (QFileInfo const& file : source.entryInfoList({name + "*"}, QDir::Files | QDir::NoSymLinks)) {
    if (file.fileName().startsWith(name))
      QFile::copy(file.absoluteFilePath(), frames.filePath(StoredName(file.fileName(), frames)));
  }
  // The free name is chosen against the icon library. It becomes the slot's file name and is also
  // the name under which the frame's size is looked up.
  QString const icon = StoredName(name, icons);
  QString const iconSource = dataFolder + "FRAMES/IconFrameLibrary/" + name;
  // A link in the archive's icon library is not copied.
  if (!QFileInfo(iconSource).isSymLink())
    QFile::copy(iconSource, icons.filePath(icon));
  QString const frame = frames.filePath(icon);
  // The frame library is a web folder: what stands there now may be no file of ours.
  QFile frameFile;
  QSize size;
  // Only a regular file opened here gives an image size. Otherwise the size stays invalid and
  // width and height are written as -1.
  if (RegularFile::Open(frame, RegularFile::Links::Follow, frameFile).ok())
    size = QImageReader(&frameFile).size();
  int const dot = name.indexOf('.');
  WriteSlot(B().stillIsUsed, slot, 1);
  WriteSlot(B().stillFileName, slot, icon);
  // The hash name is the frame name up to its first dot: "abcd.2" gives "abcd". RemoveSlotFrame
  // later removes the files by this name.
  WriteSlot(B().stillHashName, slot, dot < 0 ? name : name.left(dot));
  // A frame file that does not exist gives a size of 0.
  WriteSlot(B().stillFileSize, slot, static_cast<qint64>(QFileInfo(frame).size()));
  WriteSlot(B().stillImageWidth, slot, size.isValid() ? size.width() : -1);
  WriteSlot(B().stillImageHeight, slot, size.isValid() ? size.height() : -1);
  // The slot is marked valid only after its other variables have been written.
  WriteSlot(B().stillIsValid, slot, 1);
}

// Replace mode. Every slot of the library dimension is emptied and its thumbnail reset, and both
// libraries are wiped and recreated with a file count of 0. The archive's two libraries are then
// copied in whole.
void Squash(QString const& dataFolder)
{
  CLASS_VARS_DIM const* const dim = B().stillLibrary;
  // The loop has no condition and stops after the maximum slot. A test such as slot <= max could
  // never end when the maximum is the largest unsigned value, because ++slot would wrap to 0.
  for (unsigned int slot = dim->GetMinValue();; ++slot) {
    WriteSlot(B().stillIsValid, slot, 0);
    CLASS_UTILS::ReplaceSymbolicLink(DaxPaths::NoFrameImage(), DaxPaths::Thumbnail(slot));
    if (slot == dim->GetMaxValue())
      break;
  }
  SERIALIZER_CommonFct_RemoveDir(DaxPaths::FrameLibrary());
  QDir().mkpath(DaxPaths::FrameLibrary());
  SERIALIZER_CommonFct_RemoveDir(DaxPaths::IconFrameLibrary());
  QDir().mkpath(DaxPaths::IconFrameLibrary());
  DaxEmitSetVar(B().stillFileCount->GetVarName(), 0u);
  SERIALIZER_CommonFct_CopyDir(dataFolder + "FRAMES/FrameLibrary", DaxPaths::FrameLibrary());
  SERIALIZER_CommonFct_CopyDir(dataFolder + "FRAMES/IconFrameLibrary", DaxPaths::IconFrameLibrary());
}

void ImportFrames(QString const& dataFolder)
{
  unsigned int linear = 0;
  // The method is read at linear index 0. Any value other than the two fusion methods wipes and
  // replaces the library through Squash.
  unsigned int const method = DaxRead(B().framesMethod, linear).toUInt();
  bool const fusion = method == B().fusionAndReplace || method == B().fusionWithoutReplace;
  if (!fusion) {
    Squash(dataFolder);
    return;
  }
  QByteArray content;
  QList<DaxFrameEntry> entries;
  // Without a readable list a merge cannot tell which frames to add; the device's own
  // library is kept rather than wiped.
  if (!SERIALIZER_CommonFct_ReadDocument(dataFolder + "FRAMES/frameslist.json", content) ||
      !DaxFramesList::Parse(content, B().stillLibrary->GetMinValue(), B().stillLibrary->GetMaxValue(), entries)) {
    KY_TRACE_ERROR(QStringLiteral("The frames list of the archive cannot be read; the frame library is not loaded"));
    return;
  }
  // With fusionWithoutReplace an occupied slot keeps its frame. With fusionAndReplace, for example
  // slot 3 already valid, RemoveSlotFrame(3) runs before the archive's frame is added there.
  for (DaxFrameEntry const& entry : entries) {
    unsigned int const slot = entry.slot;
    QString const& name = entry.name;
    bool const occupied = ReadSlot(B().stillIsValid, slot) == 1;
    if (occupied && method == B().fusionWithoutReplace)
      continue;
    if (occupied)
      RemoveSlotFrame(slot);
    AddFrame(dataFolder, slot, name);
  }
}

// Replaces the Plumox settings only once the copy is complete: the copy goes to a
// temporary sibling that is swapped in, so a failed copy leaves the old settings whole.
void ImportPlumox(QString const& dataFolder)
{
  QString const target = DaxPaths::PlumoxSettings();
  QFileInfo const info(target);
  // Both work folders are hidden siblings of the target in the same parent folder, so the swap is
  // made of renames inside one folder.
  QString const fresh = info.absolutePath() + "/." + info.fileName() + ".import";
  QString const old = info.absolutePath() + "/." + info.fileName() + ".previous";
  // Leftovers from an earlier interrupted import are cleared before the copy.
  SERIALIZER_CommonFct_RemoveDir(fresh);
  SERIALIZER_CommonFct_RemoveDir(old);
  if (!SERIALIZER_CommonFct_CopyDir(dataFolder + "PLUMOX", fresh)) {
    KY_TRACE_ERROR("Cannot copy the Plumox settings of the archive; " + target + " is kept");
    SERIALIZER_CommonFct_RemoveDir(fresh);
    return;
  }
  bool const hadOld = info.exists();
  // If the old settings cannot be moved aside, the short-circuit skips the rename of the fresh
  // copy.
  if ((hadOld && !QDir().rename(target, old)) || !QDir().rename(fresh, target)) {
    KY_TRACE_ERROR("Cannot replace " + target + " by the archive's Plumox settings");
    if (hadOld && !info.exists())
      QDir().rename(old, target);
    SERIALIZER_CommonFct_RemoveDir(fresh);
    return;
  }
  // The old settings are removed only once the new ones stand at the target.
  SERIALIZER_CommonFct_RemoveDir(old);
}

// Values above 100 are dropped rather than clamped. For example, a start of 95 plus 10 leaves the
// shown progress at its previous value.
void Progress(unsigned int value)
{
  if (value <= 100)
    DaxEmitSetVar(B().loadProgress->GetVarName(), value);
}

// A variable without an index is written with an empty index list; otherwise the list is passed as
// a vector.
std::vector<unsigned int> IndexOf(CLASS_VARS const* variable, QList<unsigned int> const& indexes)
{
  if (!variable->GetIndex())
    return {};
  return std::vector<unsigned int>(indexes.begin(), indexes.end());
}

unsigned int DimensionCount(CLASS_VARS const* variable)
{
  return variable->GetIndex() ? variable->GetIndex()->GetNumberOfDimensions() : 0u;
}
} // namespace

// Copies an archived variable onto the device variable with the same number of dimensions. Bit
// 0x10 of the device flags selects the external write source, otherwise bit 0x4 selects the
// internal one, and with neither the variable is refused. Values that VarsRestoredValue rejects,
// or that already equal the device value, are not written.
void ImportVarFromDeserializedVar(CLASS_VARS* deviceVar, CLASS_VARS* storedVar)
{
  if (DimensionCount(deviceVar) != DimensionCount(storedVar))
    return;
  T_VAR_EVT_SRC source;
  if (deviceVar->GetFlags() & 0x10) {
    source = SRC_EXTERN_REF;
  } else if (deviceVar->GetFlags() & 0x4) {
    source = SRC_INTERNAL_REF;
  } else {
    KY_TRACE_ERROR("No write access for " + deviceVar->GetVarName());
    return;
  }
  // Same shape means the same item count and the same number of values in each dimension. Then
  // linear index i names the same element on both sides.
  bool sameShape = deviceVar->GetItemCount() == storedVar->GetItemCount();
  for (unsigned int d = 0; sameShape && d < DimensionCount(deviceVar); ++d) {
    sameShape =
        deviceVar->GetIndex()->GetDim(d)->GetNumberOfValues() == storedVar->GetIndex()->GetDim(d)->GetNumberOfValues();
  }
  if (sameShape) {
    for (unsigned int i = 0; i < storedVar->GetItemCount(); ++i) {
      QVariant stored;
      if (!VarsRestoredValue(*deviceVar, *storedVar, i, VarsRestoreCheck::Kind, &stored) ||
          deviceVar->LinearGet(SRC_INTERNAL_REF, i, QString()) == stored)
        continue;
      QList<unsigned int> indexes;
      storedVar->GetIndexInList(i, indexes);
      DaxEmitSetVar(deviceVar->GetVarName(), stored, IndexOf(deviceVar, indexes), source);
    }
    return;
  }
  // When the shapes differ, the device variable is reset first. Each stored element is then placed
  // by its index list, and elements for which GetLinearIndex reports failure are skipped.
  deviceVar->ResetVar(source);
  for (unsigned int i = 0; i < storedVar->GetItemCount(); ++i) {
    QList<unsigned int> indexes;
    storedVar->GetIndexInList(i, indexes);
    bool ok = false;
    unsigned int const linear = deviceVar->GetLinearIndex(indexes, &ok);
    if (!ok)
      continue;
    QVariant stored;
    if (VarsRestoredValue(*deviceVar, *storedVar, i, VarsRestoreCheck::Kind, &stored) &&
        deviceVar->LinearGet(SRC_INTERNAL_REF, linear, QString()) != stored)
      DaxEmitSetVar(deviceVar->GetVarName(), stored, IndexOf(deviceVar, indexes), source);
  }
}

// Frames first, then Plumox, then the variable modules in the mapping's order. Progress starts
// from the low byte of the current load progress, adds 10 after frames and 20 after Plumox, then 5
// per module: from 30 it shows 40, 50, 55, 60 and so on. Cancellation only skips work; progress
// still advances. Both lists are left empty on return.
void SERIALIZER_ImportFct_ImportData(QString const& dataFolder, unsigned int mask, QList<CLASS_VARS*>* deserialized,
                                     QList<CLASS_VARS*>* matched)
{
  unsigned int const start = DaxRead(B().loadProgress).toUInt() & 0xFF;
  if ((mask & DaxModules::kFrames) && !DaxCancelled())
    ImportFrames(dataFolder);
  Progress(start + 10);
  if ((mask & DaxModules::kPlumox) && !DaxCancelled())
    ImportPlumox(dataFolder);
  // Progress is kept in an unsigned char, so it wraps past 255; Progress ignores anything above
  // 100.
  unsigned char progress = static_cast<unsigned char>(start + 20);
  Progress(progress);
  for (auto module = MappingDeviceModuleToVarCategoryExport().constBegin();
       module != MappingDeviceModuleToVarCategoryExport().constEnd(); ++module) {
    if ((mask & module.key()) && !DaxCancelled()) {
      for (CLASS_VARS* device : *matched) {
        if (device->GetExportCategory() != module.value())
          continue;
        // The archived twin is looked up by ID and name in the deserialized list, not in the
        // model.
        CLASS_VARS* const twin = searchVarDescInVarList(deserialized, device, nullptr);
        // A variable whose revision differs from the device's is not imported.
        if (twin && twin->GetVarRevision() == device->GetVarRevision())
          ImportVarFromDeserializedVar(device, twin);
        // Spaces the write requests out for the main thread.
        QThread::msleep(10);
      }
    }
    progress = static_cast<unsigned char>(progress + 5);
    Progress(progress);
  }
  if (!deserialized->isEmpty())
    ClearDeserializedVarList(deserialized);
  matched->clear();
}
