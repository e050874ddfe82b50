// The INI reader against QSettings itself: every row is read by both, each from a file of
// its own (so that QSettings' per-process copy plays no part), and must give the same keys
// with the same values and types.

#include "support/test_files.h"
#include "utils/ini_file.h"
#include "utils/install_paths.h"

#include <QDateTime>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

QVariantMap ReadWithQSettings(QString const& path)
{
  QSettings const settings(path, QSettings::IniFormat);
  QVariantMap values;
  for (QString const& key : settings.allKeys())
    values.insert(key, settings.value(key));
  return values;
}

std::string Describe(QVariantMap const& values)
{
  QStringList lines;
  for (auto value = values.begin(); value != values.end(); ++value)
    lines << value.key() + " [" + value.value().typeName() + "] " +
                 (value.value().type() == QVariant::StringList ? value.value().toStringList().join("|")
                                                               : value.value().toString());
  return lines.join("\n").toStdString();
}

TEST(IniFile, ReadsWhatQSettingsReads)
{
  struct Row {
    char const* name;
    QByteArray text;
  };
  Row const rows[] = {
      {"plain keys", "version=3.1.4\nproject=vadadedozir\n"},
      {"blanks around", "  version  =   3.1.4   \n\tkey\t=\tvalue\t\n"},
      {"empty value", "version=\n"},
      {"general section", "[General]\nversion=2.0.0\n"},
      {"other sections", "top=1\n[Paths]\nroot=/opt\n[General]\nback=2\n[%General]\nodd=3\n"},
      {"section name blanks and escapes", "[ my%20section ]\nkey=1\n[a\\b]\nkey=2\n"},
      {"unterminated section", "[open\nkey=1\n"},
      {"escaped keys", "with%20blank=1\nslash\\in=2\nunicode%U00E9=3\nbad%ZZ=4\nend%=5\n"},
      {"quoted values", "quoted=\"a, b; c = d\"\nhalf=\"left\" right\nspaces=\"  kept  \"\n"},
      {"lists", "list=a, b ,c\nquoted=\"a,b\", c\nempty=,\none=a,\n"},
      {"escapes", "text=line\\nnext\\ttab\\\\slash\\\"quote\\?\\'\ncode=\\x41\\x4a2 \\101\\0x\nnot=\\q\\x\n"},
      {"escaped trailing blank", "blank=a\\x20\nsimple=b\\t \n"},
      {"continued line", "long=first \\\nsecond\nquoted=\"over\nlines\"\n"},
      {"comments", "; a comment\n;version=0\nversion=1 ; after\nother=\"in ; quotes\"\n  ; indented\n"},
      {"no equals", "just text\nversion=1\n"},
      {"equals in the value", "url=a=b\n"},
      {"later key wins", "version=1\nversion=2\n"},
      {"carriage returns", "version=1\r\nproject=p\r\n[S]\r\nk=v\r\n"},
      {"old mac line ends", "version=1\rproject=p\r"},
      {"comment with carriage returns", ";c\r\nversion=1\r\n"},
      {"latin-1 bytes", "name=Caf\xE9\n"},
      {"at forms", "twice=@@text\nnone=@Invalid()\nbytes=@ByteArray(raw)\nlist=@@a, b\n"},
      {"empty file", ""},
      {"blank lines only", "\n\n  \n\t\n"},
  };
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  int index = 0;
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    QString const path = folder.path() + "/row" + QString::number(index++) + ".ini";
    ASSERT_TRUE(WriteFile(path, row.text));
    QVariantMap const expected = ReadWithQSettings(path);
    QVariantMap read;
    ASSERT_TRUE(IniFile::Read(path, read));
    EXPECT_EQ(read, expected) << "read:\n" << Describe(read) << "\nQSettings:\n" << Describe(expected);
    for (auto value = expected.begin(); value != expected.end(); ++value)
      EXPECT_EQ(read.value(value.key()).userType(), value.value().userType()) << value.key().toStdString();
  }
}

// A UTF-8 byte-order mark makes the values UTF-8, as for QSettings, and is no part of the
// first key (QSettings keeps it there, so that key is never found).
TEST(IniFile, AByteOrderMarkMakesTheValuesUtf8)
{
  QVariantMap const values = IniFile::Parse("\xEF\xBB\xBFname=Caf\xC3\xA9\nother=\xC3\xA9t\xC3\xA9\n");
  EXPECT_EQ(values, (QVariantMap{{"name", QString::fromUtf8("Caf\xC3\xA9")},
                                 {"other", QString::fromUtf8("\xC3\xA9t\xC3\xA9")}}));
}

// A file replaced by another of the same size and the same modification time, as two
// unpacked archives give them: the second read gives the second file's values.
TEST(IniFile, AReplacedFileIsReadAfresh)
{
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QString const path = folder.path() + "/version.ini";
  QDateTime const time = QDateTime::fromSecsSinceEpoch(1700000000);
  for (QByteArray const version : {"3.1.4", "3.1.5", "3.1.4"}) {
    SCOPED_TRACE(version.constData());
    QFile::remove(path);
    ASSERT_TRUE(WriteFile(path, "version=" + version + "\n"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.setFileTime(time, QFileDevice::FileModificationTime));
    file.close();
    EXPECT_EQ(InstallPaths::ReadIniKey(path, "version").toString(), QString::fromLatin1(version));
  }
  QVariantMap none;
  EXPECT_FALSE(IniFile::Read(folder.path() + "/missing.ini", none));
}

} // namespace
