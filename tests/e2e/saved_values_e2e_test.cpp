// A session's saved values through the real program: a file that cannot be read stays on
// disk beside the one the next stop writes, values of a JSON type the file never holds are
// refused with the file's own text in the log, a file far larger than the device's
// variables could fill is not read at all, and a link or a FIFO at the file's name is never
// opened.

#include "program_under_test.h"

#include "support/fixed_ports.h"
#include "support/tcp_test_client.h"
#include "support/test_files.h"
#include "support/wait.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

constexpr int kDefaultVolume = 15; // VOL of the fixture device; ROUTE's items default to 1

class SavedValuesE2e : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(program.Prepare());
    ASSERT_TRUE(program.Start()) << program.output().toStdString();
  }
  void TearDown() override { program.Kill(); }

  QString ConfFolder() const { return program.sessionFolder("Stored") + "/Conf"; }
  QString Conf() const { return ConfFolder() + "/Conf.json"; }
  QStringList KeptCopies() const
  {
    return QDir(ConfFolder()).entryList({"Conf.json.not-restored-*"}, QDir::Files, QDir::Name);
  }
  QString ErrorLog() const
  {
    return QString::fromUtf8(ReadFile(program.partition() + "/kyVARUDUDUDU/Logs/Varudududu/CURRENT_ERROR.log"));
  }
  // True once the error log, past its first `from` characters, holds the text.
  bool Logged(QString const& text, int from = 0) const
  {
    return WaitUntil([&] { return ErrorLog().indexOf(text, from) >= 0; }, 5000);
  }
  static QByteArray Read(QByteArray const& request, QByteArray const& prefix)
  {
    TcpTestClient kyp;
    return kyp.Connect(kFixedKypPort) ? KypAsk(kyp, request, prefix) : QByteArray();
  }
  // Writes, then reads back on the same connection what the prefix answers.
  static QByteArray WriteThenRead(QByteArray const& write, QByteArray const& read, QByteArray const& prefix)
  {
    TcpTestClient kyp;
    if (!kyp.Connect(kFixedKypPort))
      return QByteArray();
    kyp.Send(write);
    return KypAsk(kyp, read, prefix);
  }

  // A saved-values text in the program's own form, VOL's and ROUTE's values replaced by
  // the JSON texts given (written as they are: 1e10 stays 1e10).
  QByteArray SavedValues(QByteArray const& volume, QByteArray const& route)
  {
    if (m_template.isEmpty()) {
      // The program writes the form itself: VOL and ROUTE changed, then a stop.
      EXPECT_TRUE(program.StartSession("Stored"));
      EXPECT_EQ(WriteThenRead("VOL33\n", "VOL\n", "VOL"), "33");
      EXPECT_EQ(WriteThenRead("RTE2,3\n", "RTE2,\n", "RTE2,"), "3");
      EXPECT_TRUE(program.StopSession());
      QJsonArray saved = QJsonDocument::fromJson(ReadFile(Conf())).object().value("").toArray();
      for (int i = 0; i < saved.size(); ++i) {
        QJsonObject variable = saved.at(i).toObject();
        if (variable.value("Name") != "VOL" && variable.value("Name") != "ROUTE")
          continue;
        QJsonObject item = variable.value("ItemObj").toObject();
        item.insert("Values", "@" + variable.value("Name").toString() + "@");
        variable.insert("ItemObj", item);
        saved.replace(i, variable);
      }
      m_template = QJsonDocument(QJsonObject{{"", saved}}).toJson(QJsonDocument::Compact);
      EXPECT_TRUE(m_template.contains("\"@VOL@\"") && m_template.contains("\"@ROUTE@\"")) << m_template.data();
    }
    return QByteArray(m_template).replace("\"@VOL@\"", "[" + volume + "]").replace("\"@ROUTE@\"", "[" + route + "]");
  }

  // VOL's values in the session's Conf.json; empty when it holds none.
  QJsonArray SavedVolume() const
  {
    return SavedVariable(ReadFile(Conf()), "VOL").value("ItemObj").toObject().value("Values").toArray();
  }
  static QJsonObject SavedVariable(QByteArray const& saved, QString const& name)
  {
    for (QJsonValue const variable : QJsonDocument::fromJson(saved).object().value("").toArray())
      if (variable.toObject().value("Name").toString() == name)
        return variable.toObject();
    return QJsonObject();
  }

  ProgramUnderTest program;
  QByteArray m_template;
};

// A cut-short or damaged file restores nothing, as before, but no longer vanishes at the
// next stop: it is kept beside, at each start that meets it, never over an earlier one, and
// the log names it with the parser's error and where it stopped.
TEST_F(SavedValuesE2e, AnUnreadableFileIsTracedAndKeptBeforeTheNextStopWritesOverIt)
{
  QByteArray const whole = SavedValues("40", "2,3");
  struct Round {
    char const* label;
    QByteArray content;
    int copies; // kept copies afterwards
  };
  Round const rounds[] = {
      {"cut short", whole.left(whole.size() / 2), 1},
      {"another damage: a second copy beside the first", "{\"\": [ {\"Name\": \"VOL\", ", 2},
      {"the same damage again: kept again, beside the others", "{\"\": [ {\"Name\": \"VOL\", ", 3},
  };
  QMap<QString, QByteArray> kept;
  for (Round const& round : rounds) {
    SCOPED_TRACE(round.label);
    ASSERT_TRUE(WriteFile(Conf(), round.content));
    int const logged = ErrorLog().size();
    ASSERT_TRUE(program.StartSession("Stored"));
    EXPECT_EQ(ReadDemoVolume(), kDefaultVolume);
    EXPECT_TRUE(Logged("Conf/Conf.json' cannot be read (", logged)) << ErrorLog().mid(logged).toStdString();
    EXPECT_TRUE(Logged(" at offset ", logged));
    // The stop saves the values of this run over the damaged file.
    EXPECT_EQ(WriteThenRead("VOL60\n", "VOL\n", "VOL"), "60");
    ASSERT_TRUE(program.StopSession());
    EXPECT_EQ(SavedVolume(), QJsonArray{60});

    QStringList const copies = KeptCopies();
    ASSERT_EQ(copies.size(), round.copies) << copies.join(", ").toStdString();
    bool found = false;
    for (QString const& copy : copies) {
      QByteArray const content = ReadFile(ConfFolder() + "/" + copy);
      EXPECT_TRUE(!kept.contains(copy) || kept.value(copy) == content) << "an earlier copy was overwritten";
      kept.insert(copy, content);
      found = found || content == round.content;
    }
    EXPECT_TRUE(found) << "the damaged file is among the copies";
  }
}

// Each kind's values are written in one JSON type (numbers for VOL and ROUTE); a value of
// another type, a fraction or a number the item cannot hold was restored as 0. It is refused
// with the file's own value in the log, and the variable keeps its default; the good values
// beside it come back.
TEST_F(SavedValuesE2e, ValuesOfAnotherJsonTypeAreRefusedAndTracedAsTheFileGaveThem)
{
  struct Row {
    QByteArray volume, route;
    int expectedVolume;
    QByteArray expectedRoute1, expectedRoute2;
    QString traced; // the refused value as the log shows it, with its variable and item
  };
  Row const rows[] = {
      {"\"40\"", "2,3", kDefaultVolume, "2", "3", "\"40\" for VOL at item 0"},
      {"true", "2,3", kDefaultVolume, "2", "3", "true for VOL at item 0"},
      {"null", "2,3", kDefaultVolume, "2", "3", "null for VOL at item 0"},
      {"2.5", "2,3", kDefaultVolume, "2", "3", "2.5 for VOL at item 0"},
      {"1e10", "2,3", kDefaultVolume, "2", "3", "10000000000 for VOL at item 0"},
      {"4294967297", "2,3", kDefaultVolume, "2", "3", "4294967297 for VOL at item 0"},
      {"40", "\"3\",4", 40, "1", "4", "\"3\" for ROUTE at item 0"},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.volume.toStdString() + " / " + row.route.toStdString());
    ASSERT_TRUE(WriteFile(Conf(), SavedValues(row.volume, row.route)));
    int const logged = ErrorLog().size();
    ASSERT_TRUE(program.StartSession("Stored"));
    EXPECT_EQ(ReadDemoVolume(), row.expectedVolume);
    EXPECT_EQ(Read("RTE1,\n", "RTE1,"), row.expectedRoute1);
    EXPECT_EQ(Read("RTE2,\n", "RTE2,"), row.expectedRoute2);
    EXPECT_TRUE(Logged("The file's value " + row.traced + " is not one of its values: not restored", logged))
        << ErrorLog().mid(logged).toStdString();
    ASSERT_TRUE(program.StopSession());
  }
}

// 200,000 copies of one saved variable (70 MB) were parsed whole, and the program held
// hundreds of megabytes for as long as it ran. Such a file is refused unread, the values
// are the defaults, and the file is kept aside like an unreadable one.
TEST_F(SavedValuesE2e, AFileFarLargerThanTheVariablesCanFillIsNotRead)
{
  QByteArray const one = SavedValues("40", "2,3");
  QJsonObject const volume = SavedVariable(one, "VOL");
  ASSERT_FALSE(volume.isEmpty()) << one.data();
  // About 350 bytes an entry, as in the crafted upload: 70 MB in all.
  QByteArray entry = QJsonDocument(volume).toJson(QJsonDocument::Compact);
  entry += QByteArray(qMax(0, 350 - entry.size()), ' ');
  constexpr int kCopies = 200000;
  QByteArray huge;
  huge.reserve(kCopies * (entry.size() + 1) + 16);
  huge += "{\"\":[";
  for (int i = 0; i < kCopies; ++i)
    huge += (i == 0 ? "" : ",") + entry;
  huge += "]}";
  ASSERT_TRUE(WriteFile(Conf(), huge));

  ProcessFigures const before = program.Figures();
  int const logged = ErrorLog().size();
  // Parsed, such a file took long under the sanitizers: the start is given time to show it.
  QJsonObject const start{{"id", "simu_start"}, {"session", "Stored"}};
  QStringList const answers = program.Exchange(QJsonDocument(start).toJson(QJsonDocument::Compact), 3, 180000);
  ProcessFigures const started = program.Figures();
  std::cout << "A " << huge.size() << "-byte saved-values file: peak (VmHWM) " << before.peakKb
            << " kB before the start, " << started.peakKb << " kB after; resident (VmRSS) " << before.residentKb
            << " kB before, " << started.residentKb << " kB once started" << std::endl;
  ASSERT_EQ(answers, QStringList({"simu_state 0", "simu_start", "simu_state 1"}));
  EXPECT_EQ(ReadDemoVolume(), kDefaultVolume);
  EXPECT_TRUE(Logged(QString("Conf/Conf.json' holds %1 bytes, more than the ").arg(huge.size()), logged))
      << ErrorLog().mid(logged).toStdString();
  // Parsed, the file alone takes more than its size again; unread, the start costs little.
  EXPECT_LT(started.peakKb - before.peakKb, huge.size() / 1024) << "the file was read";

  ASSERT_TRUE(program.StopSession());
  QStringList const copies = KeptCopies();
  ASSERT_EQ(copies.size(), 1);
  EXPECT_EQ(ReadFile(ConfFolder() + "/" + copies.first()), huge);
  // The stop wrote this run's values over the file; VOL was at its default.
  EXPECT_TRUE(SavedVariable(ReadFile(Conf()), "VOL").isEmpty());
}

// The bytes a session folder takes on the disk: its entries' allocated blocks, links and
// their targets apart.
qint64 AllocatedBytes(QString const& folder)
{
  qint64 bytes = 0;
  QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
  while (entries.hasNext()) {
    struct stat status {
    };
    if (::lstat(QFile::encodeName(entries.next()).constData(), &status) == 0)
      bytes += static_cast<qint64>(status.st_blocks) * 512;
  }
  return bytes;
}

// A saved-values file of 300 MiB that holds nothing (a sparse file) was copied whole beside
// itself at every start: 300 MB more in the session, a 3 GiB one took 13 s. It is renamed
// aside instead, taking no room of its own, and the session keeps a Conf.json that says
// every value is at its default, which the next start reads.
TEST_F(SavedValuesE2e, AFileThatRestoresNothingIsRenamedAsideWithoutTakingRoom)
{
  constexpr qint64 kSparseSize = 300ll * 1024 * 1024;
  {
    QFile sparse(Conf());
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_TRUE(sparse.resize(kSparseSize));
  }
  struct stat laid {
  };
  ASSERT_EQ(::stat(QFile::encodeName(Conf()).constData(), &laid), 0);
  qint64 const before = AllocatedBytes(program.sessionFolder("Stored"));
  int const logged = ErrorLog().size();

  QJsonObject const start{{"id", "simu_start"}, {"session", "Stored"}};
  EXPECT_EQ(program.Exchange(QJsonDocument(start).toJson(QJsonDocument::Compact), 3, 10000),
            QStringList({"simu_state 0", "simu_start", "simu_state 1"}));
  EXPECT_EQ(ReadDemoVolume(), kDefaultVolume);
  EXPECT_TRUE(Logged(QString("Conf/Conf.json' holds %1 bytes, more than the ").arg(kSparseSize), logged))
      << ErrorLog().mid(logged).toStdString();

  qint64 const after = AllocatedBytes(program.sessionFolder("Stored"));
  EXPECT_LE(after - before, 16 * 1024) << "from " << before << " to " << after << " bytes";
  QStringList const copies = KeptCopies();
  ASSERT_EQ(copies.size(), 1) << copies.join(", ").toStdString();
  struct stat kept {
  };
  ASSERT_EQ(::stat(QFile::encodeName(ConfFolder() + "/" + copies.first()).constData(), &kept), 0);
  EXPECT_EQ(kept.st_ino, laid.st_ino) << "the file itself, under another name";
  EXPECT_EQ(kept.st_size, kSparseSize);
  EXPECT_EQ(QJsonDocument::fromJson(ReadFile(Conf())).object(), QJsonObject({{"", QJsonArray()}}));

  // The next start finds the session whole: nothing to restore, nothing more set aside.
  ASSERT_TRUE(program.StopSession());
  ASSERT_TRUE(program.StartSession("Stored"));
  EXPECT_EQ(ReadDemoVolume(), kDefaultVolume);
  EXPECT_EQ(KeptCopies(), copies);
}

// A session's Conf.json that is a link to a file elsewhere was read, its values restored
// (and shown to every KYP client), and, when they did not parse, its bytes copied into the
// session folder, where every later download carried them. A FIFO there held the start for
// ever, and the front-end port with it. Neither is opened now: the start goes through at
// once with the defaults, the error log names the file, and nothing of it is copied or
// moved. Each row has a program of its own.
TEST(SavedValuesFiles, ALinkOrAFifoAtTheSavedValuesNameIsNotRead)
{
  QTemporaryDir outside;
  ASSERT_TRUE(outside.isValid());
  QByteArray const values =
      ReadFile(QStringLiteral(VDD_FIXTURES_DIR "/gateway/resources/Sessions/Stored/Conf/Conf.json"));
  ASSERT_TRUE(values.contains("\"VOL\"")) << "the fixture's saved values set VOL";
  struct Row {
    char const* label;
    QByteArray outsideContent; // the file the link leads to; null: a FIFO stands at the name
    char const* traced;
  };
  Row const rows[] = {
      {"a link to saved values elsewhere", values, "Conf/Conf.json' is a link: it is not read"},
      {"a link to a file that does not parse", "secret: not for the session\n",
       "Conf/Conf.json' is a link: it is not read"},
      {"a FIFO", QByteArray(), "Conf/Conf.json' is not a regular file: it is not read"},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.label);
    ProgramUnderTest program;
    ASSERT_TRUE(program.Prepare());
    QString const conf = program.sessionFolder("Stored") + "/Conf/Conf.json";
    QString const target = outside.path() + "/elsewhere.json";
    ASSERT_TRUE(QFile::remove(conf));
    if (row.outsideContent.isNull()) {
      ASSERT_EQ(::mkfifo(QFile::encodeName(conf).constData(), 0600), 0);
    } else {
      ASSERT_TRUE(WriteFile(target, row.outsideContent));
      ASSERT_TRUE(QFile::link(target, conf));
    }
    ASSERT_TRUE(program.Start()) << program.output().toStdString();

    QJsonObject const start{{"id", "simu_start"}, {"session", "Stored"}};
    EXPECT_EQ(program.Exchange(QJsonDocument(start).toJson(QJsonDocument::Compact), 3, 10000),
              QStringList({"simu_state 0", "simu_start", "simu_state 1"}));
    EXPECT_TRUE(program.StillAnswers());
    EXPECT_EQ(ReadDemoVolume(), kDefaultVolume);
    QString const errorLog = program.partition() + "/kyVARUDUDUDU/Logs/Varudududu/CURRENT_ERROR.log";
    EXPECT_TRUE(WaitUntil([&] { return QString::fromUtf8(ReadFile(errorLog)).contains(row.traced); }, 5000))
        << ReadFile(errorLog).toStdString();
    EXPECT_EQ(
        QDir(QFileInfo(conf).path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
        QStringList{"Conf.json"})
        << "nothing of it is copied or moved";
    if (!row.outsideContent.isNull()) {
      EXPECT_TRUE(QFileInfo(conf).isSymLink());
      EXPECT_EQ(ReadFile(target), row.outsideContent);
    }
    program.Kill();
  }
}

} // namespace
