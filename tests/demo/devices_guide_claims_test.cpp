// What the device writer's guide (docs/devices.md) says of the program's silent behaviours,
// checked on a small device run by the real loaders, data controller, command path and
// script host: unsigned bounds, the length of "S16", refused writes that still run their
// script, errors inside an entry point, a script without "LuaClose", what a stop saves, a
// sequencer named like a variable, '#2' and '#3', and how the KYP decoder cuts a line.

#include "support/device_rig.h"

#include "protocols/kyp_line_decoder.h"
#include "sessions/export_variables.h"
#include "support/script_log.h"
#include "support/temp_folder.h"
#include "support/test_files.h"
#include "support/trace_capture.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QFile>

namespace
{
QString Variable(char const* name, char const* data, char const* access = R"("IntAcc": "RW", "ExtAcc": "RW")",
                 char const* extra = "")
{
  return QStringLiteral(R"({ "VarID": 1, "VarName": "%1", "VarGroup": "G", "VarCmd": "%1", "VarRes": "%1",
      "SameFilter": "NO", "REV": 1, "VerVar": 1, %2, "HasCache": "YES", %3 "Data": %4 })")
      .arg(name, access, extra, data);
}

char const* const kByte = R"({ "Type_Size": "8", "Min": 0, "Max": 100, "DefaultValue": 0 })";
char const* const kText = R"({ "Type_Size": "S64", "Min": 32, "Max": 126, "DefaultValue": "" })";

// Writes every request it gets to the information log.
char const* const kEcho = R"(
function LuaInit() end
function LuaRequest(name, value) simulator_KyTraceLuaLevel(0, name .. " request " .. value) end
function LuaClose() end
)";

// "NAME=VALUE" written to PROBE: the script writes VALUE to NAME, as any script would.
char const* const kProbe = R"(
function LuaInit() end
function LuaRequest(name, value)
  local target, number = value:match("^([%w_]+)=(%w+)$")
  simulator_SetVarValue(target, number)
end
function LuaClose() end
)";

char const* const kCrash = R"(
function LuaInit() end
function LuaRequest(name, value) error("boom") end
function LuaClose() end
)";

// The guide's pattern: the handler's work inside pcall, its failure traced as an error.
char const* const kGuarded = R"(
function LuaInit() end
local function Handle(name, value) error("boom") end
function LuaRequest(name, value, indexes)
  local ok, message = pcall(Handle, name, value, indexes)
  if not ok then simulator_KyTraceLuaLevel(1, "LuaRequest failed: " .. tostring(message)) end
end
function LuaClose() end
)";

char const* const kNoClose = R"(
function LuaInit() end
function LuaRequest(name, value) end
)";

class GuideClaims : public TempFolderTest
{
protected:
  void SetUp() override
  {
    TempFolderTest::SetUp();
    QStringList const variables{
        Variable("LEVEL", R"({ "Type_Size": "8", "Min": -60, "Max": 12, "DefaultValue": 0 })"),
        Variable("DB", R"({ "Type_Size": "8", "Min": "-60", "Max": "12", "DefaultValue": "0", "EnumNameRef": "DBS" })"),
        Variable("NAME", R"({ "Type_Size": "S16", "Min": 32, "Max": 126, "DefaultValue": "" })"),
        Variable("GAIN", kByte),
        Variable("STATUS", kByte, R"("IntAcc": "RW", "ExtAcc": "RO")"),
        Variable("INTERNAL_RO", kByte, R"("IntAcc": "RO", "ExtAcc": "RW")"),
        Variable("PROBE", kText),
        Variable("CRASH", kByte),
        Variable("GUARDED", kByte),
        Variable("NOCLOSE", kByte),
        Variable("TICKER", kByte),
        Variable("KEEP", kByte, R"("IntAcc": "RW", "ExtAcc": "RW")", R"("Memorised": "NO",)"),
        Variable("HIDDEN", kByte, R"("IntAcc": "RW", "ExtAcc": "WO")"),
        Variable("xDIESE", R"({ "Type_Size": "8", "Min": 0, "Max": 3, "DefaultValue": 0 })")};
    Write("Variables/GENERIC_VAR.json", "{ \"variables\": [" + variables.join(",\n") + "] }");
    Write("Variables/GENERIC_ENUM.json", R"({ "enumerators": [ { "Name": "DBS", "Min": "0", "Max": "72",
        "Values_Name": ["-60", "0", "12"], "Values": ["0", "60", "72"] } ] })");
    Write("Variables/GENERIC_DIM.json", R"({ "dimensions": [] })");
    Write("Variables/GENERIC_INDEXES.json", R"({ "indexes": [] })");
    Write("Triggers/Triggers.json",
          R"({ "files": [ { "file": "TICKER", "triggers": [ { "name": "GAIN", "type": "Variable" } ] } ] })");
    for (char const* script : {"GAIN", "STATUS", "TICKER"})
      Write(QStringLiteral("Lua/%1.lua").arg(script), kEcho);
    Write("Lua/PROBE.lua", kProbe);
    Write("Lua/CRASH.lua", kCrash);
    Write("Lua/GUARDED.lua", kGuarded);
    Write("Lua/NOCLOSE.lua", kNoClose);
    ASSERT_TRUE(device.LoadPlatform(m_folder.path()));
    device.Launch(false);
    ASSERT_EQ(capture.errors(), QStringList());
    device.TakeReports();
    capture.clear();
  }

  void Write(QString const& relative, QString const& text) { ASSERT_TRUE(WriteFile(path(relative), text.toUtf8())); }

  // A script's write, as PROBE makes it.
  void ScriptWrites(QString const& target, QString const& value)
  {
    ASSERT_EQ(device.Command("PROBE", {}, target + "=" + value), 0);
  }

  QStringList Requests() const { return ScriptLog(capture.infos()); }

  TraceCapture capture;
  DeviceRig device;
};

} // namespace

// A negative bound keeps its low bits: -60 on an 8-bit variable is 196, above its maximum 12,
// so every write is refused, a script's with a bare "E13".
TEST_F(GuideClaims, NumbersAreUnsignedAndANegativeBoundKeepsItsLowBits)
{
  CLASS_VARS* level = device.model.GetVariablesContainer()->FindVariableByName("LEVEL");
  EXPECT_EQ(level->GetMinValue().toUInt(), 196u);
  EXPECT_EQ(device.Command("LEVEL", {}, "5"), 4);
  EXPECT_EQ(device.Command("LEVEL", {}, "-10"), 4);
  EXPECT_EQ(device.TakeReports(), (QStringList{"E13", "E13"}));
  ScriptWrites("LEVEL", "5");
  EXPECT_EQ(device.TakeReports(), (QStringList{"E13", "PROBE=LEVEL=5"}));

  // An enumeration whose keys spell the signed values holds them as 0 to 72.
  EXPECT_EQ(device.Value("DB").toUInt(), 60u);
  EXPECT_EQ(device.Command("DB", {}, "72"), 0);
}

TEST_F(GuideClaims, S16HoldsFifteenCharactersAndALongerTextIsRefusedSilently)
{
  EXPECT_EQ(device.Command("NAME", {}, "ABCDEFGHIJKLMNO"), 0);
  EXPECT_EQ(device.Command("NAME", {}, "ABCDEFGHIJKLMNOP"), 0);
  EXPECT_EQ(device.TakeReports(), (QStringList{"NAME=ABCDEFGHIJKLMNO", "NAME=ABCDEFGHIJKLMNO"}));
  EXPECT_EQ(capture.errors(), QStringList());
}

// The variable's script runs with the refused value; out of bounds leaves a trace of the
// command, a source without the write right none at all.
TEST_F(GuideClaims, ARefusedWriteStillRunsTheScriptWithTheRefusedValue)
{
  EXPECT_EQ(device.Command("GAIN", {}, "150"), 4);
  EXPECT_EQ(device.Value("GAIN").toUInt(), 0u);
  EXPECT_EQ(device.Command("STATUS", {}, "50"), 0);
  EXPECT_EQ(device.Value("STATUS").toUInt(), 0u);
  // The sequencer that watches GAIN hears of the value GAIN keeps.
  EXPECT_EQ(Requests(), (QStringList{"GAIN request 150", "GAIN request 0", "STATUS request 50"}));
  EXPECT_EQ(device.TakeReports(), (QStringList{"E13", "STATUS=0"}));
  ASSERT_EQ(capture.errors().size(), 1) << capture.errors().join("\n").toStdString();
  EXPECT_TRUE(capture.hasError("Error E13 during write command traitment with parameters: Variable: GAIN - Index:  - "
                               "Value: 150 - "));
}

// simulator_SetVarValue writes as the source "INTERNAL": it needs "IntAcc" "WO" or "RW".
TEST_F(GuideClaims, AScriptsWriteNeedsTheInternalWriteRight)
{
  ScriptWrites("INTERNAL_RO", "7");
  ScriptWrites("GAIN", "7");
  EXPECT_EQ(device.Value("INTERNAL_RO").toUInt(), 0u);
  EXPECT_EQ(device.Value("GAIN").toUInt(), 7u);
  EXPECT_EQ(capture.errors(), QStringList());
  EXPECT_EQ(device.Command("INTERNAL_RO", {}, "7"), 0);
  EXPECT_EQ(device.Value("INTERNAL_RO").toUInt(), 7u);
}

TEST_F(GuideClaims, AnErrorInsideLuaRequestIsWrittenNowhereUnlessTheScriptCatchesIt)
{
  EXPECT_EQ(device.Command("CRASH", {}, "1"), 0);
  EXPECT_EQ(capture.errors(), QStringList());
  EXPECT_EQ(capture.infos(), QStringList());

  EXPECT_EQ(device.Command("GUARDED", {}, "1"), 0);
  ASSERT_EQ(capture.errors().size(), 1);
  EXPECT_TRUE(capture.errors().first().contains("LuaRequest failed: ")) << capture.errors().first().toStdString();
  EXPECT_TRUE(capture.errors().first().endsWith("boom")) << capture.errors().first().toStdString();
}

TEST_F(GuideClaims, AScriptWithoutLuaCloseLeavesAnErrorAtEveryStop)
{
  device.controller.ClearData();
  EXPECT_EQ(capture.errors().size(), 1) << capture.errors().join("\n").toStdString();
  EXPECT_TRUE(capture.hasError("Error in destruction of " + path("Lua/NOCLOSE.lua") + " : attempt to call a nil value"))
      << capture.errors().join("\n").toStdString();
}

TEST_F(GuideClaims, EveryValueOffItsDefaultIsSavedWhateverMemorisedSays)
{
  ASSERT_EQ(device.Command("KEEP", {}, "5"), 0);
  CLASS_EXPORT_VARIABLES exporter(m_folder.path(), &device.model);
  ASSERT_TRUE(exporter.ExportExternalVariables(path("Conf/Conf.json")));
  QFile saved(path("Conf/Conf.json"));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  QByteArray const content = saved.readAll();
  EXPECT_TRUE(content.contains("\"KEEP\"")) << content.toStdString();
  EXPECT_FALSE(content.contains("\"GAIN\""));
}

// "TICKER" is a sequencer woken by GAIN and the name of a variable: it handles both.
TEST_F(GuideClaims, ASequencerNamedLikeAVariableIsThatVariablesHandlerToo)
{
  EXPECT_EQ(device.Command("TICKER", {}, "9"), 0);
  EXPECT_EQ(device.Command("GAIN", {}, "3"), 0);
  EXPECT_EQ(Requests(), (QStringList{"TICKER request 9", "GAIN request 3", "GAIN request 3"}));
}

// '#2' and '#3' make the same report; only the value the request variable holds meanwhile
// differs.
TEST_F(GuideClaims, TwoAndThreeReportTheSameItems)
{
  ASSERT_EQ(device.Command("GAIN", {}, "4"), 0);
  ASSERT_EQ(device.Command("NAME", {}, "x"), 0);
  ASSERT_EQ(device.Command("HIDDEN", {}, "5"), 0);
  device.TakeReports();
  QStringList reports[2];
  for (int i = 0; i < 2; ++i) {
    QString const request = i == 0 ? "2" : "3";
    ASSERT_EQ(device.Command("xDIESE", {}, request), 0);
    ASSERT_TRUE(WaitUntil(
        [&] {
          reports[i] << device.TakeReports();
          return reports[i].contains("xDIESE=0");
        },
        2000));
    // Answered with the request's own value first, which is all that differs.
    ASSERT_EQ(reports[i].takeFirst(), "xDIESE=" + request);
  }
  // HIDDEN, which clients may not read, is reported with what a refused read gives.
  EXPECT_EQ(reports[0], (QStringList{"NAME=x", "GAIN=4", "HIDDEN=255", "xDIESE=0"}));
  EXPECT_EQ(reports[0], reports[1]);
  EXPECT_TRUE(capture.hasError("Read access not allowed on HIDDEN by DIESE EXTERN"))
      << capture.errors().join("\n").toStdString();
}

// A keyword runs over every byte that is no digit, comma or blank (a "-" or a double quote
// included); the last comma of a line starts its value; a value loses every double quote.
TEST(GuideKypLines, TheDecoderCutsKeywordIndexesAndValue)
{
  struct Case {
    char const* line;
    char const* keyword;
    QStringList indexes;
    char const* value;
  };
  Case const cases[] = {
      {"LEVEL-10", "LEVEL-", {}, "10"},
      {"NAME\"abc\"", "NAME\"abc\"", {}, "-1"},
      {"NAME \"abc\"", "NAME", {}, " abc"},
      {"INLABEL3,\"a,b\"", "INLABEL", {"3", "\"a"}, "b"},
      {"INLABEL3,\"say \"\"hi\"\"\"", "INLABEL", {"3"}, "say hi"},
  };
  for (Case const& c : cases) {
    KypReceiveBuffer buffer;
    KypLines const lines = buffer.Feed(QByteArray(c.line) + '\n');
    ASSERT_EQ(lines.size(), 1) << c.line;
    EXPECT_EQ(lines.Command(0), QByteArray(c.keyword)) << c.line;
    KypRequest const request =
        ParseKypRequest(lines.Line(0), lines.lines.at(0).commandStart, lines.lines.at(0).commandLength);
    EXPECT_EQ(request.indexes, c.indexes) << c.line;
    EXPECT_EQ(request.value, c.value) << c.line;
  }
}
