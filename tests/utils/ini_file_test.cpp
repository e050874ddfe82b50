// The INI reader against QSettings itself: every row is read by both, each from a file of
// its own (so that QSettings' per-process copy plays no part), and must give the same keys
// with the same values and types.

#include "support/test_files.h"
#include "utils/file_bounds.h"
#include "utils/ini_file.h"
#include "utils/install_paths.h"

#include <QDateTime>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

namespace
{

// QSettings tidies a key it is asked for (no empty part, no "/" at either end) and takes no
// empty one: a key read from a file that is not already tidy is listed by allKeys() but
// cannot be asked for by its own name. Such keys are compared by their names only.
bool CanBeAskedFor(QString const& key)
{
  return !key.isEmpty() && !key.startsWith('/') && !key.endsWith('/') && !key.contains("//");
}

QVariant const kNotAskable = QStringLiteral("(cannot be asked for)");

QVariantMap ReadWithQSettings(QString const& path)
{
  QSettings const settings(path, QSettings::IniFormat);
  QVariantMap values;
  for (QString const& key : settings.allKeys())
    values.insert(key, CanBeAskedFor(key) ? settings.value(key) : kNotAskable);
  return values;
}

QVariantMap ReadWithReader(QString const& path)
{
  QVariantMap values;
  EXPECT_TRUE(IniFile::Read(path, values));
  for (auto value = values.begin(); value != values.end(); ++value)
    if (!CanBeAskedFor(value.key()))
      value.value() = kNotAskable;
  return values;
}

// Control characters and non-ASCII ones written as escapes, so that a failure shows them.
QString Visible(QString const& text)
{
  QString visible;
  for (QChar const c : text) {
    if (c == QLatin1Char('\\'))
      visible += QLatin1String("\\\\");
    else if (c.unicode() >= 0x20 && c.unicode() < 0x7F)
      visible += c;
    else
      visible += QString::asprintf("\\x{%X}", c.unicode());
  }
  return visible;
}

std::string Describe(QVariantMap const& values)
{
  QStringList lines;
  for (auto value = values.begin(); value != values.end(); ++value) {
    QStringList texts;
    if (value.value().type() == QVariant::List) {
      for (QVariant const& item : value.value().toList())
        texts << item.toString();
    } else {
      texts = value.value().type() == QVariant::StringList ? value.value().toStringList()
                                                           : QStringList{value.value().toString()};
    }
    lines << "\"" + Visible(value.key()) + "\" [" + value.value().typeName() + "] \"" + Visible(texts.join("\" | \"")) +
                 "\"";
  }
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
      {"indented key after a comment line", "; package version\n  version=3.1.4\n"},
      {"indented key after a trailing comment", "x=1 ; note\n  version=3.1.4\n"},
      {"indented key after a comment in a section", "[S]\n; note\n\tversion=3.1.4\n"},
      {"comment with old mac line ends", "; note\rversion=3.1.4\r[S]\r;\r k=v\r"},
      {"blanks before an escape for nothing", "a=x  \\q\nb=x \\x\nlist=x \\q , y\\t ,z\nc=x \\"},
      {"sections that give the same key", "[a]\nb=2\n[General]\na\\b=1\n[a\\b]\nc=4\n[a]\nb\\c=3\n"},
      {"keys with loose hex digits", "k%+1=1\nk% 2 =2\nk%U+0041=3\nk%0x=4\n"},
      {"string form", "s=@String(a, b)\nt=@String(x\\0y)\nlist=@String(a,b)\n"},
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
    QVariantMap const read = ReadWithReader(path);
    EXPECT_EQ(read, expected) << "read:\n" << Describe(read) << "\nQSettings:\n" << Describe(expected);
    for (auto value = expected.begin(); value != expected.end(); ++value)
      EXPECT_EQ(read.value(value.key()).userType(), value.value().userType()) << value.key().toStdString();
  }
}

// Texts drawn from pieces that carry the format's meanings (comments, sections, quotes,
// escapes, lists, "@" forms, "%" in keys, every kind of line end), mostly in lines shaped like
// an INI file and some as loose soup. A fixed seed keeps every run the same. No text starts
// with a UTF-8 byte-order mark: the reader drops it where QSettings keeps it in the first key
// (see AByteOrderMarkMakesTheValuesUtf8).
class IniTextGenerator
{
public:
  QByteArray Text()
  {
    QByteArray text;
    // One text in eight of plain lines only, where sections and keys meet often.
    if (Below(8) == 0) {
      for (int lines = 4 + Below(7); lines > 0; --lines)
        text += Pick(kPlainLines) + Pick(kLineEnds);
      return text;
    }
    int const lines = Below(7);
    for (int line = 0; line < lines; ++line) {
      text += Blanks();
      switch (Below(6)) {
      case 0:
        text += ";" + Soup(4);
        break;
      case 1:
        text += "[" + (Below(2) == 0 ? Pick(kSections) : Soup(3)) + "]" + (Below(4) == 0 ? Soup(2) : QByteArray());
        break;
      case 2:
        text += Soup(6);
        break;
      case 3:
        text += Pick(kPlainLines);
        break;
      default:
        text += Key() + Blanks() + "=" + Blanks() + Value();
        if (Below(4) == 0)
          text += Blanks() + ";" + Soup(2);
      }
      if (line + 1 < lines || Below(2) != 0)
        text += Pick(kLineEnds);
    }
    return text;
  }

private:
  static constexpr char const* kLineEnds[] = {"\n", "\n", "\r", "\r\n", "\n\r"};
  // Names that meet: "a\\b" and "a/b" of the general section are "b" of section "a".
  static constexpr char const* kKeys[] = {"version", "a", "b", "a\\b", "Version", "%61", "a/b", ""};
  static constexpr char const* kSections[] = {"a", "General", "general", "%General", "a\\b", " a ", "%61", "\"a\""};
  static constexpr char const* kPlainLines[] = {"[a]",   "[General]", "[%General]", "[a\\b]", "b=1",       "a\\b=2",
                                                "a/b=3", "b\\c=4",    "c=5",        "[ a ]",  "a\\b\\c=6", "version=7"};
  static constexpr char const* kPieces[] = {
      "a",           "b",        "v",       "x",       "U",    "A",    "f",      "0",      "1",     "7",
      "9",           "\xE9",     " ",       " ",       "\t",   "\v",   "\f",     "\n",     "\r",    "\r\n",
      ";",           "#",        "=",       "=",       "\"",   "\"",   "\\",     "%",      ",",     ",",
      "[",           "]",        "@",       "/",       "+",    "-",    "(",      ")",      "\\n",   "\\t",
      "\\\"",        "\\\\",     "\\q",     "\\ ",     "\\x",  "\\x4", "\\x41",  "\\x4g",  "\\101", "\\0",
      "\\8",         " \\",      "\t\\x",   " \\q",    "\\\n", "\\\r", "\\\r\n", "\\\n\r", "\\;",   "\\,",
      "\\=",         "%20",      "%2",      "%U00E9",  "%U",   "%+1",  "% 1",    "%0x",    "@@",    "@Invalid()",
      "@ByteArray(", "@String(", "General", "%General"};

  template <std::size_t N> QByteArray Pick(char const* const (&choices)[N]) { return QByteArray(choices[Below(N)]); }
  // Up to `most` pieces, none at all included (an empty key, an empty value).
  QByteArray Soup(int most)
  {
    QByteArray soup;
    for (int count = Below(most + 1); count > 0; --count)
      soup += Pick(kPieces);
    return soup;
  }
  // One value in four is shaped as an "@" form, whole or not; one in four ends in blanks
  // before an escape (which the last line of a text may end with).
  QByteArray Value()
  {
    static char const* const forms[] = {"@String(", "@ByteArray(", "@Invalid(", "@@", "@"};
    static char const* const tails[] = {" \\", "\t\\x", " \\q", " \\t ", "  "};
    QByteArray value = Below(4) != 0 ? Soup(6) : Pick(forms) + Soup(3) + (Below(3) != 0 ? ")" : "");
    return Below(4) != 0 ? value : value + Pick(tails);
  }
  QByteArray Key() { return Below(3) == 0 ? Soup(3) : Pick(kKeys); }
  QByteArray Blanks()
  {
    static char const* const blanks[] = {"", "", "", " ", "  ", "\t", " \t "};
    return Pick(blanks);
  }
  int Below(std::size_t bound) { return static_cast<int>(random_() % bound); }

  std::mt19937 random_{20261213};
};

TEST(IniFile, ReadsWhatQSettingsReadsInGeneratedTexts)
{
  int const texts = 3000;
  int const shown = 8;
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  IniTextGenerator generator;
  int differing = 0;
  for (int index = 0; index < texts; ++index) {
    QByteArray const text = generator.Text();
    QString const path = folder.path() + "/text" + QString::number(index) + ".ini";
    ASSERT_TRUE(WriteFile(path, text));
    QVariantMap const expected = ReadWithQSettings(path);
    QVariantMap const read = ReadWithReader(path);
    bool same = read == expected;
    for (auto value = expected.begin(); same && value != expected.end(); ++value)
      same = read.value(value.key()).userType() == value.value().userType();
    if (same)
      continue;
    if (++differing <= shown)
      ADD_FAILURE() << "text " << index << ": \"" << Visible(QString::fromLatin1(text)).toStdString() << "\"\nread:\n"
                    << Describe(read) << "\nQSettings:\n"
                    << Describe(expected);
  }
  EXPECT_EQ(differing, 0) << "texts read otherwise than by QSettings, of " << texts;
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

// Beyond its bound a file is not read: a key of it reads as missing.
TEST(IniFile, AFileBeyondTheBoundIsNotRead)
{
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QString const path = folder.path() + "/archive.ini";
  for (qint64 const size : {FileBounds::kIniFile, FileBounds::kIniFile + 1, qint64(300) << 20}) {
    SCOPED_TRACE(size);
    QFile file(path);
    QByteArray const text = "project=vadadedozir\n";
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size());
    ASSERT_TRUE(file.write(QByteArray(qMin(size, FileBounds::kIniFile + 1) - text.size(), '\n')) > 0);
    ASSERT_TRUE(file.resize(size));
    file.close();
    QVariantMap values;
    bool const withinBound = size <= FileBounds::kIniFile;
    EXPECT_EQ(IniFile::Read(path, values), withinBound);
    EXPECT_EQ(InstallPaths::ReadIniKey(path, "project", "missing").toString(),
              withinBound ? QString("vadadedozir") : QString("missing"));
  }
}

} // namespace
