#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <functional>

class QSettings;

// INI files in the layout that QSettings writes (its IniFormat), read from the disk at every
// call. QSettings keeps one copy of each file per process and reads the file again only
// when its size or modification time has changed: a file replaced by another of the same
// size within the same second (as tar unpacks them, with their archive's whole-second
// times) would keep giving the first file's values.
namespace IniFile
{

// The keys of an INI text with their values, as QSettings reads them: keys of the general
// section bare, others as "section/key"; a value is a text, or a list of texts where it
// holds unquoted commas; quotes, escapes ("\n", "\x41", ...) and "@@", "@Invalid()",
// "@String(...)" and "@ByteArray(...)" are undone as QSettings does. Other "@" forms (those
// of non-text types) stay plain texts. Of two equal keys the last wins, but across sections
// the one of the section whose name sorts later (see Parse in the source).
QVariantMap Parse(QByteArray const& text);

// Parse of the file's whole content; false when the file cannot be read or holds more than
// FileBounds::kIniFile, with the reason in `reason` when given ("is not a regular file",
// "holds <size> bytes, more than <bound>" or the system's error).
bool Read(QString const& path, QVariantMap& values, QString* reason = nullptr);

// What Write does with a file at the name whose keys it does not read: a link, a FIFO or
// anything else that is no regular file, or a file beyond FileBounds::kIniFile.
enum class UnreadFile {
  Replaced, // counts as no file: the name then holds the change alone
  Kept,     // is left as it is and the write fails: it may hold keys that must not be lost
};

// Rewrites the INI file exactly as QSettings writes it after `change`, which starts from the
// keys the file holds (a regular file of at most FileBounds::kIniFile only; see UnreadFile
// for anything else at the name). QSettings itself writes through a link standing at the name, so it
// writes a draft in a private folder of its own beside the file, and the draft's bytes take the name as
// AtomicFile::Write puts them there: the name is replaced, never written through. False, with the reason in
// `error` when given, when anything failed or the file would grow beyond FileBounds::kIniFile
// (it would no longer be read); the file is then left as it was.
bool Write(QString const& path, std::function<void(QSettings&)> const& change, QString* error = nullptr,
           UnreadFile unread = UnreadFile::Replaced);

} // namespace IniFile
