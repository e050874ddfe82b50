// Files the real program writes into its own folders while a client drives it: a link that
// someone laid at the name of a session's saved values or of a still's information file is
// replaced by the program's file, and the file it leads to (outside every folder of the
// program) never changes. A link laid at a session's folder, or at a web folder inside one,
// is never written through: the store takes no link for a session, and the stop's copy of
// the web folders leaves it alone. The installation's settings.ini may be a link: the
// front-end's setting is written into the file it leads to, and the link stays. A log file
// that a backup hard-linked keeps its lines there, and the program's lines go on in a new
// file under the log's name.

#include "program_under_test.h"

#include "support/environment_value.h"
#include "support/fixed_ports.h"
#include "support/tcp_test_client.h"
#include "support/test_files.h"
#include "support/wait.h"
#include "utils/file_bounds.h"
#include "utils/ini_file.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

QByteArray const kOutsideText("[General]\nkept=outside\n");

// Writes VOL over KYP and reads it back.
bool WriteVolume(int value)
{
  TcpTestClient kyp;
  return kyp.Connect(kFixedKypPort) && (kyp.Send("VOL" + QByteArray::number(value) + "\n"), true) &&
         KypAsk(kyp, "VOL\n", "VOL") == QByteArray::number(value);
}

// VOL's values in a saved-values text; empty when it holds none.
QJsonArray SavedVolume(QByteArray const& saved)
{
  for (QJsonValue const variable : QJsonDocument::fromJson(saved).object().value("").toArray())
    if (variable.toObject().value("Name").toString() == "VOL")
      return variable.toObject().value("ItemObj").toObject().value("Values").toArray();
  return QJsonArray();
}

class SavedValuesAtALink : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(program.Prepare());
    ASSERT_TRUE(program.Start()) << program.output().toStdString();
  }
  void TearDown() override { program.Kill(); }

  ProgramUnderTest program;
};

// The stop saves the values over a link laid at the name of the session's saved values:
// Conf.json becomes a file of the session holding them; the outside file keeps its bytes,
// and a dangling link's target is never made.
TEST_F(SavedValuesAtALink, TheStopReplacesTheLinkNeverWritesThroughIt)
{
  QString const conf = program.sessionFolder("Stored") + "/Conf/Conf.json";
  QString const outside = QDir::cleanPath(program.partition() + "/../outside.ini");
  QString const missing = QDir::cleanPath(program.partition() + "/../missing.ini");
  struct Case {
    char const* label;
    QString target;
  };
  Case const cases[] = {{"a link to a file outside", outside}, {"a dangling link", missing}};
  int volume = 60;
  for (Case const& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(WriteFile(outside, kOutsideText));
    ASSERT_TRUE(program.StartSession("Stored")) << program.output().toStdString();
    ASSERT_TRUE(WriteVolume(++volume));
    // Laid while the session runs: the start has read the session's own file.
    ASSERT_TRUE(QFile::remove(conf));
    ASSERT_TRUE(QFile::link(c.target, conf));
    EXPECT_TRUE(program.StopSession()) << Timeline(program.frontEnd()).join(", ").toStdString();

    EXPECT_EQ(ReadFile(outside), kOutsideText);
    EXPECT_FALSE(QFileInfo::exists(missing));
    QFileInfo const saved(conf);
    EXPECT_FALSE(saved.isSymLink());
    EXPECT_TRUE(saved.isFile());
    EXPECT_EQ(SavedVolume(ReadFile(conf)), QJsonArray{volume});
  }
}

// The still import of the fixture device FILES_LAB (see tests/fixtures/script_files).
class StillInformationAtALink : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(program.Prepare(QStringLiteral("script_files")));
    webRoot = std::make_unique<EnvironmentValue>("VARUDUDUDU_WEB_ROOT", Html());
    // The import makes none of its folders.
    for (QString const& folder : {program.partition() + "/resources/Sessions", Html("/KY_FRAME_LIB/FrameLibrary"),
                                  Html("/KY_FRAME_LIB/IconFrameLibrary"), Html("/FRAMELIB_THUMBNAIL")})
      ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(program.Start()) << program.output().toStdString();
    ASSERT_TRUE(program.CreateSlotlessSession("Files", "FILES_LAB", "FileLab"));
    ASSERT_TRUE(program.StartSession("Files")) << program.output().toStdString();
    ASSERT_TRUE(kyp.Connect(kFixedKypPort));
  }
  void TearDown() override { program.Kill(); }

  QString Html(QString const& path = QString()) const { return program.partition() + "/html" + path; }

  // Hands the path to the script's still import at slot 0; true once it was requested.
  bool Import(QString const& path)
  {
    QByteArray const quoted = '"' + path.toUtf8() + '"';
    return KypAsk(kyp, quoted + "FSRC\n", "FSRC") == quoted && KypAsk(kyp, "FOP,6\n", "FRES", 10000) == "\"[true]\"";
  }

  ProgramUnderTest program;
  std::unique_ptr<EnvironmentValue> webRoot;
  TcpTestClient kyp;
};

// The information file of the new still is written over the link laid at its name: the
// outside file keeps its bytes, and the name holds the still's own keys.
TEST_F(StillInformationAtALink, TheImportReplacesTheLinkNeverWritesThroughIt)
{
  QString const outside = QDir::cleanPath(program.partition() + "/../outside.ini");
  ASSERT_TRUE(WriteFile(outside, kOutsideText));
  QString const picture = Html("/picture.png");
  ASSERT_TRUE(QImage(16, 8, QImage::Format_RGB32).save(picture, "PNG"));
  QString const digest =
      QString::fromLatin1(QCryptographicHash::hash(ReadFile(picture), QCryptographicHash::Sha256).toHex());
  QString const information = Html("/KY_FRAME_LIB/FrameLibrary/INFO_" + digest + ".0");
  ASSERT_TRUE(QFile::link(outside, information));

  ASSERT_TRUE(Import(picture));
  ASSERT_TRUE(WaitUntil([&] { return KypAsk(kyp, "STILLST\n", "STILLST", 1000) == "2"; }, 10000));

  EXPECT_EQ(ReadFile(outside), kOutsideText);
  QFileInfo const written(information);
  EXPECT_FALSE(written.isSymLink());
  EXPECT_TRUE(written.isFile());
  EXPECT_EQ(ReadFile(information), "[General]\nName=picture.png\nSlot=0\n");
}

class SessionFolderLinks : public ::testing::Test
{
protected:
  void SetUp() override { ASSERT_TRUE(program.Prepare()); }
  void TearDown() override { program.Kill(); }

  QString Outside(QString const& name) const { return QDir::cleanPath(program.partition() + "/../" + name); }
  QString ErrorLog() const
  {
    return QString::fromUtf8(ReadFile(program.partition() + "/kyVARUDUDUDU/Logs/Varudududu/CURRENT_ERROR.log"));
  }
  bool Logged(QString const& text) const
  {
    return WaitUntil([&] { return ErrorLog().contains(text); }, 5000);
  }
  QStringList Send(QJsonObject const& command, int replies)
  {
    return program.Exchange(QJsonDocument(command).toJson(QJsonDocument::Compact), replies);
  }

  ProgramUnderTest program;
};

// A session folder that is a link (here to a copy of a session outside the store, whose
// information file names it) is not listed, and a start, a copy from or onto it and a
// rename find no session there; a deletion removes the link. What it leads to keeps every
// byte throughout.
TEST_F(SessionFolderLinks, TheStoreTakesNoLinkForASession)
{
  QString const outside = Outside("outside-session");
  ASSERT_TRUE(CopyTreeForTest(program.sessionFolder("Stored"), outside));
  QJsonObject information = QJsonDocument::fromJson(ReadFile(outside + "/SessionInformationsFile.json")).object();
  information.insert("name", "Linked");
  ASSERT_TRUE(WriteFile(outside + "/SessionInformationsFile.json", QJsonDocument(information).toJson()));
  QString const link = program.sessionFolder("Linked");
  ASSERT_TRUE(QFile::link(outside, link));
  auto const before = TreeSnapshot(outside);
  ASSERT_TRUE(program.Start()) << program.output().toStdString();

  EXPECT_EQ(program.SessionsNumber(), 3) << "Broken, Orphan and Stored";
  QStringList const start = Send({{"id", "simu_start"}, {"session", "Linked"}}, 2);
  EXPECT_FALSE(start.contains("simu_state 1")) << start.join(", ").toStdString();
  EXPECT_TRUE(Logged("The folder " + link + " is a link: nothing is read or written through it"));

  struct Copy {
    char const* action;
    char const* from;
    char const* to;
  };
  for (Copy const& copy : {Copy{"duplicate", "Linked", "Copy"}, Copy{"duplicate", "Stored", "Linked"},
                           Copy{"rename", "Linked", "Renamed"}}) {
    SCOPED_TRACE(std::string(copy.action) + " " + copy.from + " -> " + copy.to);
    EXPECT_EQ(
        Send({{"id", "simu_sessions"}, {"action", copy.action}, {"name", copy.from}, {"new_session_name", copy.to}}, 1),
        QStringList{"simu_sessions"});
    EXPECT_EQ(program.frontEnd().At(0).value("sessions_number").toInt(-1), 3);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(program.sessionFolder("Copy")));
    EXPECT_FALSE(QFileInfo::exists(program.sessionFolder("Renamed")));
    EXPECT_EQ(TreeSnapshot(outside), before);
  }

  EXPECT_EQ(Send({{"id", "simu_sessions"}, {"action", "delete"}, {"name", "Linked"}}, 1), QStringList{"simu_sessions"});
  EXPECT_FALSE(QFileInfo(link).isSymLink());
  EXPECT_EQ(TreeSnapshot(outside), before);
  EXPECT_TRUE(program.StillAnswers());
}

// A session's frame library that is a link to a folder elsewhere: the start does not copy
// from it, the stop's save of the partition's web folders writes nothing where it leads,
// names it in the log and tells the front-end, and the session's thumbnails are saved as
// ever.
TEST_F(SessionFolderLinks, TheStopSavesNoWebFolderThroughALink)
{
  QString const html = program.partition() + "/html";
  ASSERT_TRUE(WriteFile(html + "/KY_FRAME_LIB/frame.raw", "frame"));
  ASSERT_TRUE(WriteFile(html + "/FRAMELIB_THUMBNAIL/thumb.png", "thumb"));
  QString const outside = Outside("outside-frames");
  ASSERT_TRUE(WriteFile(outside + "/kept.raw", "kept"));
  QString const link = program.sessionFolder("Stored") + "/KY_FRAME_LIB";
  ASSERT_TRUE(QFile::link(outside, link));
  ASSERT_TRUE(program.Start()) << program.output().toStdString();

  ASSERT_TRUE(program.StartSession("Stored")) << Timeline(program.frontEnd()).join(", ").toStdString();
  EXPECT_FALSE(QFileInfo::exists(html + "/KY_FRAME_LIB/kept.raw")) << "the link is not read at the start";
  QStringList const stop = program.Exchange(R"({"id":"simu_stop"})", 5);
  EXPECT_EQ(stop.join(", ").toStdString(), "simu_state 2, simu_error, simu_stop, simu_state 3, simu_sessions");
  EXPECT_EQ(program.frontEnd().At(1).value("code").toInt(-1), 3);
  EXPECT_EQ(
      program.frontEnd().At(1).value("message").toString().toStdString(),
      ("The web folders of session \"Stored\" could not be saved: the folder " + link + " is a link.").toStdString());

  EXPECT_EQ(TreeSnapshot(outside), (QMap<QString, QByteArray>{{"kept.raw", "kept"}}));
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_EQ(ReadFile(program.sessionFolder("Stored") + "/FRAMELIB_THUMBNAIL/thumb.png"), "thumb");
  EXPECT_TRUE(Logged("The folder " + link + " is a link: nothing is read or written through it"));
}

class ProgramOwnFiles : public ::testing::Test
{
protected:
  void SetUp() override { ASSERT_TRUE(program.Prepare()); }
  void TearDown() override { program.Kill(); }

  QString Install(QString const& path) const { return program.partition() + "/kyVARUDUDUDU" + path; }
  QString Outside(QString const& name) const { return QDir::cleanPath(program.partition() + "/../" + name); }
  // The front-end's reading of the slow-computer setting: "true", "false", or "none" when it
  // gives none.
  QString SlowPerformance()
  {
    if (program.Exchange(R"({"id":"simu_slowPerformance"})", 1) != QStringList{"simu_slowPerformance"})
      return "none";
    QJsonValue const value = program.frontEnd().At(0).value("slowPerformance");
    return value.isBool() ? (value.toBool() ? "true" : "false") : "none";
  }

  ProgramUnderTest program;
};

// The installation links its settings.ini into place: the front-end's slow-computer choice is
// written into the file the link leads to (its other keys kept), so the next start reads it
// back, and settings.ini stays the same link.
TEST_F(ProgramOwnFiles, ALinkedSettingsIniKeepsTheFrontEndsChoiceAcrossARestart)
{
  QString const settings = Install("/settings.ini");
  QString const linked = Outside("installed-settings.ini");
  ASSERT_TRUE(WriteFile(linked, "[General]\nslowPerformance=false\nshutdownScript=/bin/true\n"));
  ASSERT_TRUE(QFile::remove(settings));
  ASSERT_TRUE(QFile::link(linked, settings));

  ASSERT_TRUE(program.Start()) << program.output().toStdString();
  EXPECT_EQ(SlowPerformance(), "false");
  EXPECT_EQ(program.Exchange(R"({"id":"simu_slowPerformance","slowPerformance":true})", 0), QStringList());
  // The message has no answer: the program is stopped once the file the link leads to shows
  // the choice, as a stop that came before the message was handled would leave it unwritten.
  auto const linkedValue = [&] {
    QVariantMap written;
    return IniFile::Read(linked, written) ? written.value("slowPerformance").toString() : QString("unreadable");
  };
  EXPECT_TRUE(WaitUntil([&] { return linkedValue() == "true"; }, 10000))
      << "slowPerformance in the linked file: " << linkedValue().toStdString() << "\n"
      << ReadFile(linked).toStdString();
  ASSERT_TRUE(program.Terminate()) << program.output().toStdString();

  ASSERT_TRUE(program.Start()) << program.output().toStdString();
  EXPECT_EQ(SlowPerformance(), "true");
  EXPECT_TRUE(QFileInfo(settings).isSymLink());
  EXPECT_EQ(QFileInfo(settings).symLinkTarget(), linked);
  QVariantMap values;
  ASSERT_TRUE(IniFile::Read(linked, values));
  EXPECT_EQ(values.value("slowPerformance").toString(), "true");
  EXPECT_EQ(values.value("shutdownScript").toString(), "/bin/true");
  EXPECT_TRUE(program.Terminate()) << program.output().toStdString();
}

// A backup hard-links the error log while the program runs: the backup's link keeps exactly
// the lines written so far, and the later lines go on under the log's name in a new file of
// one link, which starts with one line saying why.
TEST_F(ProgramOwnFiles, AHardLinkedLogKeepsItsLinesAndTheLogGoesOnInANewFile)
{
  ASSERT_TRUE(program.Start()) << program.output().toStdString();
  QString const current = Install("/Logs/Varudududu/CURRENT_ERROR.log");
  auto refuseName = [&](QString const& name) {
    program.Exchange(R"({"id":"simu_sessions","action":"delete","name":")" + name.toUtf8() + R"("})", 1);
    return WaitUntil([&] { return ReadFile(current).contains("Refused session name \"" + name.toUtf8() + "\""); },
                     10000);
  };
  ASSERT_TRUE(refuseName("-before")) << ReadFile(current).toStdString();
  QString const log = QFileInfo(current).symLinkTarget();
  QString const backup = Outside("backup-of-the-error-log.log");
  ASSERT_EQ(::link(QFile::encodeName(log).constData(), QFile::encodeName(backup).constData()), 0);
  QByteArray const earlier = ReadFile(backup);

  ASSERT_TRUE(refuseName("-after1")) << ReadFile(current).toStdString();
  ASSERT_TRUE(refuseName("-after2")) << ReadFile(current).toStdString();

  EXPECT_EQ(ReadFile(backup), earlier);
  EXPECT_EQ(QFileInfo(current).symLinkTarget(), log);
  struct stat status {
  };
  ASSERT_EQ(::lstat(QFile::encodeName(log).constData(), &status), 0);
  EXPECT_TRUE(S_ISREG(status.st_mode));
  EXPECT_EQ(status.st_nlink, 1u);
  QList<QByteArray> lines = ReadFile(log).split('\n');
  ASSERT_EQ(lines.size(), 4) << ReadFile(log).toStdString(); // three lines and the end
  QRegularExpression const lineFormat(R"(^\[\d{13}\]\[[^\]]+\]\[M\])");
  EXPECT_TRUE(QString::fromUtf8(lines[0]).contains(lineFormat)) << lines[0].toStdString();
  EXPECT_TRUE(
      lines[0].endsWith("The earlier log file of this name had another link: it was left to that link, with its "
                        "lines, and this file was started anew."))
      << lines[0].toStdString();
  EXPECT_TRUE(lines[1].endsWith("Refused session name \"-after1\"")) << lines[1].toStdString();
  EXPECT_TRUE(lines[2].endsWith("Refused session name \"-after2\"")) << lines[2].toStdString();
  EXPECT_TRUE(program.Terminate()) << program.output().toStdString();
}

// A settings.ini of exactly `size` bytes: its keys, then comment lines (an installation's
// notes, say).
QByteArray SettingsIniOfSize(qint64 size)
{
  return IniTextOfSize(
      "[General]\nshutdownScript=/bin/true\nallowedOrigins=http://front-end.test\nslowPerformance=true\n",
      "; notes of the installation, kept in its settings file and never read by the program\n", size);
}

// The front-end's slow-computer switch rewrites a settings.ini that the program reads (up
// to the INI bound), keeping its other keys. A larger one is not read: the start tells once
// for each key it reads that the key reads as absent, and each switch leaves every byte of
// the file as it is (a rewrite would keep the one key alone) and tells why. Either way the
// switch holds for the run.
TEST_F(ProgramOwnFiles, ASettingsIniBeyondTheBoundIsLeftWholeAndTheLogSaysWhy)
{
  QString const settings = Install("/settings.ini");
  struct Row {
    char const* label;
    qint64 size;
    bool read;
  };
  Row const rows[] = {
      {"at the bound", FileBounds::kIniFile, true},
      {"a byte beyond the bound", FileBounds::kIniFile + 1, false},
      {"far beyond the bound", 1200 * 1000, false},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.label);
    QByteArray const text = SettingsIniOfSize(row.size);
    ASSERT_EQ(text.size(), row.size);
    ASSERT_TRUE(WriteFile(settings, text));

    ASSERT_TRUE(program.Start()) << program.output().toStdString();
    // The file says true: read, or absent (false).
    EXPECT_EQ(SlowPerformance(), row.read ? "true" : "false");
    for (bool const slow : {true, false}) {
      QByteArray const command =
          QByteArray(R"({"id":"simu_slowPerformance","slowPerformance":)") + (slow ? "true" : "false") + "}";
      EXPECT_EQ(program.Exchange(command, 0), QStringList());
      EXPECT_EQ(SlowPerformance(), slow ? "true" : "false");
    }
    // Every trace of this run written.
    ASSERT_TRUE(program.Terminate()) << program.output().toStdString();

    QStringList const errors =
        QString::fromUtf8(ReadFile(Install("/Logs/Varudududu/CURRENT_ERROR.log"))).split('\n', Qt::SkipEmptyParts);
    QStringList const notWritten = errors.filter("could not be written into");
    QStringList const notRead = errors.filter("it is not read");
    if (row.read) {
      EXPECT_EQ(notWritten, QStringList());
      EXPECT_EQ(notRead, QStringList());
      QVariantMap values;
      ASSERT_TRUE(IniFile::Read(settings, values));
      EXPECT_EQ(values.value("slowPerformance").toString(), "false");
      EXPECT_EQ(values.value("shutdownScript").toString(), "/bin/true");
      EXPECT_EQ(values.value("allowedOrigins").toString(), "http://front-end.test");
      continue;
    }
    EXPECT_TRUE(ReadFile(settings) == text) << "settings.ini now holds " << QFileInfo(settings).size() << " bytes";
    QString const beyond = QString(" holds %1 bytes, more than 1048576: ").arg(row.size);
    QString const why = "The setting slowPerformance could not be written into " + settings + ": " + settings + beyond +
                        "its keys are not read, and a rewrite would lose them";
    EXPECT_EQ(notWritten.size(), 2) << notWritten.join('\n').toStdString();
    for (QString const& line : notWritten)
      EXPECT_TRUE(line.endsWith(why)) << line.toStdString();
    ASSERT_EQ(notRead.size(), 2) << notRead.join('\n').toStdString();
    QStringList keys;
    for (QString const& line : notRead) {
      QRegularExpressionMatch const told =
          QRegularExpression("The file " + QRegularExpression::escape(settings + beyond) +
                             "it is not read, and its key \"(\\w+)\" reads as absent$")
              .match(line);
      EXPECT_TRUE(told.hasMatch()) << line.toStdString();
      keys << told.captured(1);
    }
    keys.sort();
    EXPECT_EQ(keys, QStringList({"allowedOrigins", "slowPerformance"}));
  }
}

} // namespace
