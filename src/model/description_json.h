#pragma once

// Reading of the device description files: the whole file, leniently parsed, and the
// lenient member conversions that every description file uses.

#include "utils/file_bounds.h"
#include "utils/regular_file.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace DescriptionJson
{
// A description file larger than this is refused before it is read: a file from an
// uploaded session must not be able to take the program's memory.
constexpr qint64 MaxFileSize = FileBounds::kDescriptionFile;

// Reads the file whole into root. A file that cannot be opened, is empty or is too large
// is traced on behalf of `function` and gives false; content that is not a JSON object
// reads as an empty object. Only a regular file is read; a link at its name only when
// `links` follows them (a file of the installation, not of a session folder).
bool ReadRoot(QString const& path, char const* function, QJsonObject* root,
              RegularFile::Links links = RegularFile::Links::Follow);

// The string itself; the empty text for anything else (numbers included).
QString Text(QJsonValue const& value);
// The string itself, or the decimal text of a number; the empty text for anything else.
QString TextOrNumber(QJsonValue const& value);
// TextOrNumber read as an unsigned 32-bit decimal number; 0 when it is not one (a
// negative or fractional number included).
unsigned int UnsignedFromTextOrNumber(QJsonValue const& value);
// A number truncated toward zero, or a string of decimal digits, keeping the low 32
// bits; 0 for anything else. The caller keeps the low bits of its own width.
unsigned int LowBits(QJsonValue const& value);
} // namespace DescriptionJson
