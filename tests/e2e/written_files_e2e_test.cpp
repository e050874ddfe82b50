// Files the real program writes into its own folders while a client drives it: a link that
// someone laid at the name of a session's saved values or of a still's information file is
// replaced by the program's file, and the file it leads to (outside every folder of the
// program) never changes.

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

} // namespace
