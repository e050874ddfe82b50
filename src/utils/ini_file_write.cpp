#include "utils/atomic_file.h"
#include "utils/file_bounds.h"
#include "utils/ini_file.h"
#include "utils/regular_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

namespace IniFile
{

namespace
{

void SetError(QString* error, QString const& text)
{
  if (error != nullptr)
    *error = text;
}

// The draft starts as a copy of the file, so that the keys a change leaves alone stay.
// Nothing at the name gives no keys: the draft starts empty. So does what is not a regular
// file of ours (a link, a FIFO, one beyond the bound), unless it is to be kept.
bool CopyCurrentKeys(QString const& path, QString const& draft, UnreadFile unread, QString* error)
{
  QByteArray bytes;
  RegularFile::Outcome const current = RegularFile::Read(path, RegularFile::Links::Refuse, bytes, FileBounds::kIniFile);
  if (!current.ok()) {
    if (current.refused() && unread == UnreadFile::Kept) {
      SetError(error, path + " " + current.reason + ": its keys are not read, and a rewrite would lose them");
      return false;
    }
    if (current.refused() || !QFileInfo::exists(path))
      return true;
    SetError(error, "cannot read " + path + ": " + current.reason);
    return false;
  }
  QFile copy(draft);
  if (!copy.open(QIODevice::WriteOnly) || copy.write(bytes) != bytes.size() || !copy.flush()) {
    SetError(error, "cannot write a draft of " + path + ": " + copy.errorString());
    return false;
  }
  return true;
}

} // namespace

bool Write(QString const& path, std::function<void(QSettings&)> const& change, QString* error, UnreadFile unread)
{
  // A folder of ours alone (mode 0700, a fresh name): nobody can lay a link in it. It lies
  // beside the file, so that a full temporary folder is no hindrance.
  QFileInfo const file(path);
  QTemporaryDir folder(file.path() + "/." + file.fileName() + QStringLiteral(".XXXXXX"));
  if (!folder.isValid()) {
    SetError(error, "cannot create a folder for a draft beside " + path + ": " + folder.errorString());
    return false;
  }
  QString const draft = folder.filePath(QStringLiteral("draft.ini"));
  if (!CopyCurrentKeys(path, draft, unread, error))
    return false;
  {
    QSettings settings(draft, QSettings::IniFormat);
    change(settings);
    settings.sync();
    if (settings.status() != QSettings::NoError) {
      SetError(error, "cannot write a draft of " + path);
      return false;
    }
  }
  // A change that leaves nothing makes no draft: the file is then written empty.
  QByteArray bytes;
  QFile written(draft);
  if (written.exists()) {
    if (!written.open(QIODevice::ReadOnly)) {
      SetError(error, "cannot read the draft of " + path + ": " + written.errorString());
      return false;
    }
    bytes = written.readAll();
  }
  // Every INI file is read up to the bound: a larger one would give no keys at all.
  if (bytes.size() > FileBounds::kIniFile) {
    SetError(error, QStringLiteral("%1 would hold %2 bytes, more than the %3 that are read of it")
                        .arg(path)
                        .arg(bytes.size())
                        .arg(FileBounds::kIniFile));
    return false;
  }
  return AtomicFile::Write(path, bytes, error);
}

} // namespace IniFile
