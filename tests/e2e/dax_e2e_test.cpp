// The demo's DAX device in the real program, driven over KYP: requests that a device
// without some of its configuration variables cannot carry out end with their failure
// status while the program keeps answering, and an extract deletes only an upload of the
// web root's uploads folder.

#include "program_under_test.h"

#include "support/environment_value.h"
#include "support/fixed_ports.h"
#include "support/tcp_test_client.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace
{

class DaxEndToEnd : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(program.Prepare());
    ASSERT_TRUE(program.AddDemoDaxDevice());
  }
  void TearDown() override { program.Kill(); }

  QString html() const { return program.partition() + "/html/"; }

  // Takes the variables out of the installed platform's description.
  bool RemoveVariables(QStringList const& names)
  {
    QString const path = program.partition() + "/kyVARUDUDUDU/Platforms/QEL_DAX_01.00.00/Variables/GENERIC_VAR.json";
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
      return false;
    QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    QJsonArray kept;
    for (QJsonValue const variable : root.value("variables").toArray()) {
      if (!names.contains(variable.toObject().value("VarName").toString()))
        kept.append(variable);
    }
    root.insert("variables", kept);
    QByteArray const text = QJsonDocument(root).toJson();
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
  }

  bool StartDevice() { return program.Start() && program.CreateDemoDaxSession("Dax") && program.StartSession("Dax"); }

  // Writes a request variable and waits until the device has set it back to 0.
  static bool Ask(TcpTestClient& kyp, QByteArray const& keyword, QByteArray const& value)
  {
    KypAsk(kyp, keyword + value + "\n", keyword);
    return WaitUntil([&] { return KypAsk(kyp, keyword + "\n", keyword, 1000) == "0"; }, 20000);
  }

  QString ErrorLog()
  {
    QFile file(program.partition() + "/kyVARUDUDUDU/Logs/Varudududu/CURRENT_ERROR.log");
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

  // The program is alive and answers a KYP client.
  void ExpectAnswering()
  {
    EXPECT_TRUE(program.IsRunning());
    TcpTestClient kyp;
    ASSERT_TRUE(kyp.Connect(kFixedKypPort));
    EXPECT_EQ(KypAsk(kyp, "BRIGHTNESS\n", "BRIGHTNESS"), "50");
  }

  ProgramUnderTest program;
};

TEST_F(DaxEndToEnd, RequestsThatLackAVariableFailAndTheProgramGoesOn)
{
  ASSERT_TRUE(RemoveVariables({"xCFG_IMPORT_EXTRACTED_VERVAR", "xCARD_ID"}));
  EnvironmentValue const webRoot("VARUDUDUDU_WEB_ROOT", program.partition() + "/html");
  ASSERT_TRUE(StartDevice()) << program.output().toStdString();
  TcpTestClient kyp;
  ASSERT_TRUE(kyp.Connect(kFixedKypPort));

  {
    SCOPED_TRACE("an export with the device logs needs xCARD_ID");
    ASSERT_TRUE(Ask(kyp, "CFGEXPORT", "16384"));
    EXPECT_EQ(KypAsk(kyp, "CFGEXPSTATUS\n", "CFGEXPSTATUS"), "6");
    EXPECT_TRUE(QDir(html() + "exports").isEmpty());
    EXPECT_TRUE(ErrorLog().contains("Cannot found variable named xCARD_ID for the import/export DAX class."));
    ExpectAnswering();
  }
  {
    SCOPED_TRACE("an export of the frame library without the logs goes the whole way");
    ASSERT_TRUE(Ask(kyp, "CFGEXPORT", "129"));
    EXPECT_EQ(KypAsk(kyp, "CFGEXPSTATUS\n", "CFGEXPSTATUS"), "2");
  }
  QString const name = QString::fromUtf8(KypAsk(kyp, "CFGEXPNAME\n", "CFGEXPNAME")).remove('"');
  ASSERT_TRUE(QFile::copy(html() + "exports/" + name, html() + "uploads/config.kyc"));
  {
    SCOPED_TRACE("an extract needs xCFG_IMPORT_EXTRACTED_VERVAR");
    ASSERT_TRUE(Ask(kyp, "CFGEXTRACT", "1"));
    EXPECT_EQ(KypAsk(kyp, "CFGEXTSTATUS\n", "CFGEXTSTATUS"), "6");
    // Nothing was touched: the upload stays.
    EXPECT_TRUE(QFile::exists(html() + "uploads/config.kyc"));
    EXPECT_TRUE(ErrorLog().contains(
        "Cannot found variable named xCFG_IMPORT_EXTRACTED_VERVAR for the import/export DAX class."));
    ExpectAnswering();
  }
  EXPECT_TRUE(program.StopSession());
  EXPECT_TRUE(program.StillAnswers());
}

// A KYP client names the front-end's own page as the upload: the extract fails, and the
// page stays. An upload of the uploads folder is deleted once taken.
TEST_F(DaxEndToEnd, AnExtractDeletesOnlyAnUploadOfTheUploadsFolder)
{
  EnvironmentValue const webRoot("VARUDUDUDU_WEB_ROOT", program.partition() + "/html");
  QByteArray const page = "<html>front-end</html>";
  QFile index(html() + "index.html");
  ASSERT_TRUE(index.open(QIODevice::WriteOnly) && index.write(page) == page.size());
  index.close();
  ASSERT_TRUE(StartDevice()) << program.output().toStdString();
  TcpTestClient kyp;
  ASSERT_TRUE(kyp.Connect(kFixedKypPort));

  // A text value of a variable without index stands before its keyword.
  KypAsk(kyp, "\"index.html\"CFGIMPPATH\n", "CFGIMPPATH");
  ASSERT_EQ(KypAsk(kyp, "CFGIMPPATH\n", "CFGIMPPATH"), "\"index.html\"");
  ASSERT_TRUE(Ask(kyp, "CFGEXTRACT", "1"));
  EXPECT_EQ(KypAsk(kyp, "CFGEXTSTATUS\n", "CFGEXTSTATUS"), "6");
  QFile kept(html() + "index.html");
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), page);

  QFile upload(html() + "uploads/config.kyc");
  ASSERT_TRUE(upload.open(QIODevice::WriteOnly) && upload.write("not an archive") > 0);
  upload.close();
  KypAsk(kyp, "\"uploads/config.kyc\"CFGIMPPATH\n", "CFGIMPPATH");
  ASSERT_TRUE(Ask(kyp, "CFGEXTRACT", "1"));
  EXPECT_EQ(KypAsk(kyp, "CFGEXTSTATUS\n", "CFGEXTSTATUS"), "6");
  EXPECT_FALSE(QFile::exists(html() + "uploads/config.kyc"));
  EXPECT_TRUE(program.StopSession());
}

} // namespace
