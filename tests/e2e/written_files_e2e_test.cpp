// Files the real program writes into its own folders while a client drives it: a link that
// someone laid at the name of a session's saved values or of a still's information file is
// replaced by the program's file, and the file it leads to (outside every folder of the
// program) never changes. A link laid at a session's folder, or at a web folder inside one,
// is never written through: the store takes no link for a session, and the stop's copy of
// the web folders leaves it alone.

#include "program_under_test.h"

#include "support/environment_value.h"
#include "support/fixed_ports.h"
#include "support/tcp_test_client.h"
#include "support/test_files.h"
#include "support/wait.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <gtest/gtest.h>

#include <memory>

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

} // namespace
