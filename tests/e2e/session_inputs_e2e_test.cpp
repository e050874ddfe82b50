// A device of many video inputs through the real program: the inputs descriptor its
// creation script makes (far larger than a session's information file) is read for every
// request of a plug's signal, travels whole in the sessions archive and comes back with an
// upload, so that the session's inputs keep their signal after the round trip.

#include "program_under_test.h"

#include "sessions/archive_tools.h"
#include "support/fixed_ports.h"
#include "support/script_log.h"
#include "support/tcp_test_client.h"
#include "support/test_files.h"
#include "support/wait.h"
#include "utils/file_bounds.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstdio>

namespace
{

constexpr int kInputs = 4000;
constexpr int kPlugs = 4;

// The device's size, and the signal of a plug as its scripts see it, told in the
// information log.
QByteArray const kCommon =
    "local kInputs, kPlugs = " + QByteArray::number(kInputs) + ", " + QByteArray::number(kPlugs) + R"(
local function TellSignal(input, plug)
  local signal, valid = SignalFormatParametersInfo.New(input, plug)
  local name = valid and SignalFormatParametersInfo.Name(signal) or "none"
  simulator_KyTraceLuaLevel(0, "input " .. input .. " plug " .. plug .. ": " .. tostring(valid) .. " " .. name)
end
function LuaInit() end
function LuaClose() end
)";

// A new session announces its inputs, then tells the signal of the first and of the last plug.
QByteArray const kCreationScript = kCommon + R"(
function LuaCreation()
  local inputs = {}
  for input = 1, kInputs do
    inputs[input] = {}
    for plug = 1, kPlugs do inputs[input][plug] = plug end
  end
  simulator_SetInputsAvailable(inputs)
  TellSignal(1, 1)
  TellSignal(kInputs, kPlugs)
  simulator_InitFinished()
end
)";

// Each write of VOL tells the signal of the last plug (and LEVEL follows VOL as ever).
QByteArray const kVolumeScript = kCommon + R"(
function LuaRequest(name, value, index)
  local volume = tonumber(value)
  if volume ~= nil and volume >= 0 then
    simulator_SetVarValue("LEVEL", volume * 2)
  end
  TellSignal(kInputs, kPlugs)
end
)";

class SessionInputsProgram : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(program.Prepare());
    QString const scripts = program.partition() + "/kyVARUDUDUDU/Platforms/Switcher_2/Lua";
    ASSERT_TRUE(WriteFile(scripts + "/INIT_POST_INIT.lua", kCreationScript));
    ASSERT_TRUE(WriteFile(scripts + "/VOL.lua", kVolumeScript));
    // Watched from the start.
    ASSERT_TRUE(QDir().mkpath(Html("/uploads")) && QDir().mkpath(Html("/downloads")));
    ASSERT_TRUE(program.Start()) << program.output().toStdString();
  }
  void TearDown() override { program.Kill(); }

  QString Html(QString const& path) const { return program.partition() + "/html" + path; }
  QString Descriptor() const { return program.sessionFolder("Wide") + "/SessionInputsDescriptor.json"; }
  QStringList ScriptMessages() const
  {
    QString const log = program.partition() + "/kyVARUDUDUDU/Logs/Varudududu/CURRENT_INFO.log";
    return ScriptLog(QString::fromUtf8(ReadFile(log)).split('\n'));
  }
  // Waits until the scripts told `count` signals; what they told.
  QStringList WaitForSignals(int count) const
  {
    WaitUntil([&] { return ScriptMessages().filter("input ").size() >= count; }, 15000);
    return ScriptMessages().filter("input ");
  }

  ProgramUnderTest program;
};

// Every plug answers the default signal on the session's first start, through the download,
// the deletion and the upload back, and on its start from saved values.
TEST_F(SessionInputsProgram, ADescriptorOfThousandsOfInputsIsReadArchivedAndUploadedWhole)
{
  QString const first = "input 1 plug 1: true HDTV 1080p";
  QString const last = QString("input %1 plug %2: true HDTV 1080p").arg(kInputs).arg(kPlugs);
  ASSERT_TRUE(program.CreateSession("Wide"));
  ASSERT_TRUE(program.StartSession("Wide")) << Timeline(program.frontEnd()).join(", ").toStdString();
  EXPECT_EQ(WaitForSignals(2).join(" | ").toStdString(), QStringList({first, last}).join(" | ").toStdString());

  QByteArray const descriptor = ReadFile(Descriptor());
  std::printf("[ FIGURES  ] descriptor of %d inputs: %lld bytes\n", kInputs, static_cast<long long>(descriptor.size()));
  ASSERT_GT(descriptor.size(), FileBounds::kSessionOwnFile) << "larger than an information file may be";
  QJsonArray const inputs = QJsonDocument::fromJson(descriptor).object().value("inputs").toArray();
  EXPECT_EQ(inputs.size(), kInputs);
  EXPECT_EQ(inputs.last().toObject().value("plugs").toObject().size(), kPlugs);
  ASSERT_TRUE(program.StopSession()) << Timeline(program.frontEnd()).join(", ").toStdString();

  // Downloaded: the archive carries the descriptor byte for byte.
  ASSERT_EQ(program.Exchange(R"({"id":"simu_sessions","name":"","action":"download"})", 1),
            QStringList{"simu_sessions_archive"});
  QString const archive = program.frontEnd().At(0).value("archiveName").toString();
  ASSERT_TRUE(QFileInfo(Html("/downloads/" + archive)).isFile()) << archive.toStdString();
  QString const scratch = QDir::cleanPath(program.partition() + "/../scratch");
  QString const packed = scratch + "/download.tar.gz";
  ASSERT_TRUE(QDir().mkpath(scratch) && DecryptWithTools(Html("/downloads/" + archive), packed));
  QString const member = "Sessions/Wide/SessionInputsDescriptor.json";
  EXPECT_TRUE(TarMembers(packed).contains(member)) << TarMembers(packed).join(", ").toStdString();
  ASSERT_TRUE(RunTool("tar", {"-xzf", packed, member}, scratch));
  EXPECT_TRUE(ReadFile(scratch + "/" + member) == descriptor)
      << "the archive's descriptor holds " << QFileInfo(scratch + "/" + member).size() << " bytes";

  // Deleted, then uploaded back: the session comes back with the same descriptor.
  program.Exchange(R"({"id":"simu_sessions","name":"Wide","action":"delete"})", 1);
  ASSERT_FALSE(QFileInfo::exists(program.sessionFolder("Wide")));
  program.frontEnd().Clear();
  ASSERT_TRUE(QFile::rename(Html("/downloads/" + archive), Html("/uploads/" + archive)));
  ASSERT_TRUE(program.frontEnd().WaitForId("simu_sessions_archive", 30000));
  EXPECT_EQ(program.frontEnd().First("simu_sessions_archive").value("archiveName").toString().toStdString(),
            "The import of sessions has been successfully completed.");
  EXPECT_TRUE(ReadFile(Descriptor()) == descriptor)
      << "the uploaded descriptor holds " << QFileInfo(Descriptor()).size() << " bytes";

  // Started again from its saved values: no creation script runs, and a plug's signal is
  // read from the uploaded descriptor.
  ASSERT_TRUE(program.StartSession("Wide")) << Timeline(program.frontEnd()).join(", ").toStdString();
  TcpTestClient kyp;
  ASSERT_TRUE(kyp.Connect(kFixedKypPort));
  EXPECT_EQ(KypAsk(kyp, "VOL40\n", "LVL"), "80");
  EXPECT_EQ(WaitForSignals(3).join(" | ").toStdString(), QStringList({first, last, last}).join(" | ").toStdString());
  EXPECT_TRUE(program.StopSession()) << Timeline(program.frontEnd()).join(", ").toStdString();
}

} // namespace
