#pragma once

// Whole-file reads and writes for tests: fixtures made on the fly, results read back.

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>

// Reads a file whole into content; false when it cannot be opened (content then untouched),
// for the tests where an empty file and a missing one must differ.
inline bool ReadFile(QString const& path, QByteArray& content)
{
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return false;
  content = file.readAll();
  return true;
}

// A file's whole content; empty when it cannot be read.
inline QByteArray ReadFile(QString const& path)
{
  QByteArray content;
  ReadFile(path, content);
  return content;
}

// Writes a file whole, replacing it and making its folder first; false unless every byte
// was written.
inline bool WriteFile(QString const& path, QByteArray const& content)
{
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// An INI text of exactly `size` bytes: `keys` (whole lines), then comment lines of `comment`
// (one line, its "\n" included) and a last shorter one, as an installation's notes would fill it.
inline QByteArray IniTextOfSize(QByteArray text, QByteArray const& comment, qint64 size)
{
  while (text.size() + comment.size() <= size)
    text += comment;
  if (text.size() < size)
    text += QByteArray(static_cast<int>(size - text.size() - 1), ';') + '\n';
  return text;
}

// Every file and folder beneath `root` (links as "-> target"), with file contents, so a
// test can tell that an operation changed nothing.
inline QMap<QString, QByteArray> TreeSnapshot(QString const& root)
{
  QMap<QString, QByteArray> tree;
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QString const path = it.next();
    QFileInfo const info = it.fileInfo();
    QString const relative = QDir(root).relativeFilePath(path);
    if (info.isSymLink()) {
      tree.insert(relative, "-> " + info.symLinkTarget().toUtf8());
    } else if (info.isDir()) {
      tree.insert(relative + "/", QByteArray());
    } else {
      QFile file(path);
      file.open(QIODevice::ReadOnly);
      tree.insert(relative, file.readAll());
    }
  }
  return tree;
}
