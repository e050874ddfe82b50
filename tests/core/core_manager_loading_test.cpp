// The core manager's loading of a device (the session upgrade's path, which opens no
// server) and its slow-computer setting.

#include "core_test_support.h"

#include "core/core_manager.h"
#include "support/test_files.h"
#include "support/trace_capture.h"
#include "utils/file_bounds.h"
#include "utils/ini_file.h"
#include "vars/var_sources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
class CoreLoading : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(lab.isValid());
    core = std::make_unique<CLASS_SIMULATOR_CORE_MANAGER>(nullptr, lab.program());
  }

  CLASS_VARS* Variable(QString const& name)
  {
    return core->GetDataController()->GetVariablesContainer()->FindVariableByName(name);
  }
  QVariant Value(QString const& name)
  {
    CLASS_VARS* variable = Variable(name);
    return variable ? variable->LinearGet(SRC_INTERNAL_REF, 0, QString()) : QVariant();
  }
  void Write(QString const& name, QString const& value)
  {
    core->GetDataController()->GetVariablesManager()->CommandManager(name, {}, false, value, SRC_EXTERN_REF, false);
  }

  LabInstall lab;
  TraceCapture traces;
  std::unique_ptr<CLASS_SIMULATOR_CORE_MANAGER> core;
};
} // namespace

TEST_F(CoreLoading, ADeviceIsLoadedFromThePlatformFolder)
{
  ASSERT_TRUE(core->InitDeviceVariables(lab.session("Lab new"), lab.platform(), true));
  EXPECT_EQ(Value("VOL").toUInt(), 15u);
  EXPECT_EQ(Variable("SESSION_ONLY"), nullptr);
  // Every variable's keywords are in the protocol map, with its control-panel marker.
  EXPECT_EQ(core->GetProtocolMap().size(), core->GetDataController()->GetVariablesContainer()->GetVariables()->size());
  EXPECT_EQ(core->GetProtocolMap().value("VOL"), ProtocolData("VOL", "VOL", true));
  EXPECT_EQ(core->GetProtocolMap().value("BAL"), ProtocolData("BAL", "BAL", false));
  // Loading alone runs nothing: no simulation, no server, no link script.
  EXPECT_FALSE(core->GetSimulationRunning());
  EXPECT_TRUE(core->GetServersStatus().isEmpty());
  EXPECT_TRUE(lab.linkCalls().isEmpty());

  // The scripts and sequencers are in place: the level follows the volume once started.
  core->LaunchSimulation(false);
  Write("VOL", "50");
  EXPECT_EQ(Value("LEVEL").toUInt(), 50u);
}

TEST_F(CoreLoading, AFolderWithItsOwnDescriptionOverridesThePlatform)
{
  ASSERT_TRUE(core->InitDeviceVariables(lab.session("Lab own files"), lab.platform(), true));
  ASSERT_NE(Variable("SESSION_ONLY"), nullptr);
  EXPECT_EQ(Value("SESSION_ONLY").toUInt(), 6u);
  // Its Lua folder is not used: scripts always come from the platform.
  core->LaunchSimulation(false);
  Write("VOL", "50");
  EXPECT_EQ(Value("LEVEL").toUInt(), 50u);
}

TEST_F(CoreLoading, MissingFilesStopTheLoadingWithOneTracePerGroup)
{
  QString const variables = lab.platform() + "/Variables/";
  QString const triggers = lab.platform() + "/Triggers/Triggers.json";
  struct Case {
    char const* name;
    QStringList removed;
    QStringList reported; // the files named by "doesn't exists!" traces
  };
  Case const cases[] = {
      {"triggers and a description file",
       {triggers, variables + "GENERIC_DIM.json"},
       {triggers, variables + "GENERIC_DIM.json"}},
      {"two description files",
       {variables + "GENERIC_VAR.json", variables + "GENERIC_DIM.json"},
       {variables + "GENERIC_DIM.json"}},
  };
  for (Case const& row : cases) {
    SCOPED_TRACE(row.name);
    LabInstall install;
    CLASS_SIMULATOR_CORE_MANAGER manager(nullptr, install.program());
    for (QString path : row.removed)
      ASSERT_TRUE(QFile::remove(path.replace(lab.program(), install.program())));
    traces.clear();
    EXPECT_FALSE(manager.InitDeviceVariables(install.session("Lab new"), install.platform(), true));
    QStringList missing;
    for (QString const& error : traces.errors())
      if (error.endsWith(" doesn't exists!"))
        missing << error.section("The file ", 1).chopped(16).replace(install.program(), lab.program());
    EXPECT_EQ(missing, row.reported);
    EXPECT_TRUE(traces.hasError("Launch of the simulation disrupted!"));
    EXPECT_TRUE(traces.hasError("Initialisation of device variable failed"));
  }
}

TEST_F(CoreLoading, LoadingFailuresAreReportedAndCleared)
{
  struct Case {
    char const* name;
    char const* file;
    QByteArray content;
    char const* reported;
  };
  Case const cases[] = {
      {"empty description file", "Variables/GENERIC_VAR.json", "", "Error(s) during recovery variables"},
      {"trigger of an unknown script", "Triggers/Triggers.json",
       R"({ "files": [ { "file": "NO_SUCH_SCRIPT", "triggers": [ { "name": "VOL", "type": "Variable" } ] } ] })",
       "Unrecognized lua sequencer name (NO_SUCH_SCRIPT) during recovery triggers."},
  };
  for (Case const& row : cases) {
    SCOPED_TRACE(row.name);
    QFile file(lab.platform() + "/" + row.file);
    QByteArray const original = [&] {
      EXPECT_TRUE(file.open(QIODevice::ReadOnly));
      QByteArray bytes = file.readAll();
      file.close();
      return bytes;
    }();
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(row.content);
    file.close();
    traces.clear();
    EXPECT_FALSE(core->InitDeviceVariables(lab.session("Lab new"), lab.platform(), true));
    EXPECT_TRUE(traces.hasError(row.reported));
    EXPECT_TRUE(traces.hasError("Initialisation of device variable failed"));

    // The caller clears what was loaded; the corrected device then loads as new.
    core->ClearSimulatorData();
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(original);
    file.close();
    traces.clear();
    EXPECT_TRUE(core->InitDeviceVariables(lab.session("Lab new"), lab.platform(), true));
    EXPECT_EQ(traces.errors(), QStringList());
    core->ClearSimulatorData();
    EXPECT_TRUE(core->GetProtocolMap().isEmpty());
    EXPECT_TRUE(core->GetDataController()->GetVariablesContainer()->GetVariables()->isEmpty());
  }
}

TEST_F(CoreLoading, TheSlowComputerSettingLivesInSettingsIni)
{
  QString const settingsPath = lab.program() + "/settings.ini";
  struct Case {
    char const* stored; // null: no settings.ini
    bool expected;
  };
  Case const cases[] = {{"true", true}, {"1", true},  {"no", true}, // any other text is true
                        {"", false},    {"0", false}, {"false", false}, {"FALSE", false}, {nullptr, false}};
  for (Case const& row : cases) {
    SCOPED_TRACE(row.stored ? row.stored : "no settings.ini");
    QFile::remove(settingsPath);
    if (row.stored) {
      QFile file(settingsPath);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(QByteArray("[General]\nslowPerformance=") + row.stored + "\nshutdownScript=/bin/true\n");
    }
    CLASS_SIMULATOR_CORE_MANAGER manager(nullptr, lab.program());
    EXPECT_EQ(manager.GetSimulatorMustWorkForSlowPerformanceComputer(), row.expected);

    manager.SetSimulatorMustWorkForSlowPerformanceComputer(!row.expected);
    EXPECT_EQ(manager.GetSimulatorMustWorkForSlowPerformanceComputer(), !row.expected);
    if (!row.stored) {
      EXPECT_FALSE(QFile::exists(settingsPath)); // never created
      continue;
    }
    QSettings written(settingsPath, QSettings::IniFormat);
    EXPECT_EQ(written.value("slowPerformance").toString(), row.expected ? "false" : "true");
    EXPECT_EQ(written.value("shutdownScript").toString(), "/bin/true"); // other keys stay
  }
}

// The installation may link settings.ini into place: the file the link (or a chain of links)
// leads to is written by replacing that file's own name, so the link stays, the target keeps
// its other keys, and a second hard link of the target keeps the old text (it is never
// written through). A link that leads nowhere or cannot be followed makes no file: the
// setting changes for this run only, and the refusal is traced.
TEST_F(CoreLoading, TheSlowComputerSettingIsWrittenIntoTheFileALinkLeadsToNeverThroughIt)
{
  QString const settingsPath = lab.program() + "/settings.ini";
  QString const outside = QDir::cleanPath(lab.partition() + "/../outside.ini");
  QString const outsideCopy = QDir::cleanPath(lab.partition() + "/../outside-hard-link.ini");
  QString const missing = QDir::cleanPath(lab.partition() + "/../missing.ini");
  QString const middle = QDir::cleanPath(lab.partition() + "/../middle.ini");
  QString const folder = QDir::cleanPath(lab.partition() + "/../folder.ini");
  QByteArray const outsideText("[General]\nslowPerformance=false\nshutdownScript=/bin/true\n");
  ASSERT_TRUE(QDir().mkpath(folder));
  struct Case {
    char const* label;
    QString linkTarget;   // what settings.ini links to
    QString middleTarget; // when set, middle.ini is a link to it
    char const* refusal;  // null: the outside file is written
  };
  Case const cases[] = {
      {"a link to a file", outside, QString(), nullptr},
      {"a chain of links to a file", middle, outside, nullptr},
      {"a dangling link", missing, QString(), "which does not exist"},
      {"a chain ending nowhere", middle, missing, "which does not exist"},
      {"a loop of links", middle, settingsPath, "cannot be followed (a loop of links or an unreadable link)"},
      {"a link to a folder", folder, QString(), "it is not a regular file"},
  };
  for (Case const& row : cases) {
    SCOPED_TRACE(row.label);
    QFile::remove(outsideCopy);
    ASSERT_TRUE(WriteFile(outside, outsideText));
    ASSERT_EQ(::link(QFile::encodeName(outside).constData(), QFile::encodeName(outsideCopy).constData()), 0);
    QFile::remove(settingsPath);
    QFile::remove(middle);
    ASSERT_TRUE(QFile::link(row.linkTarget, settingsPath));
    if (!row.middleTarget.isEmpty()) {
      ASSERT_TRUE(QFile::link(row.middleTarget, middle));
    }
    traces.clear();

    CLASS_SIMULATOR_CORE_MANAGER manager(nullptr, lab.program());
    manager.SetSimulatorMustWorkForSlowPerformanceComputer(true);
    EXPECT_TRUE(manager.GetSimulatorMustWorkForSlowPerformanceComputer());
    EXPECT_EQ(QDir::cleanPath(QFileInfo(settingsPath).symLinkTarget()), QDir::cleanPath(row.linkTarget));
    if (!row.middleTarget.isEmpty()) {
      EXPECT_EQ(QDir::cleanPath(QFileInfo(middle).symLinkTarget()), QDir::cleanPath(row.middleTarget));
    }
    EXPECT_EQ(ReadFile(outsideCopy), outsideText);
    EXPECT_FALSE(QFileInfo::exists(missing));
    if (row.refusal == nullptr) {
      EXPECT_EQ(traces.errors(), QStringList());
      EXPECT_FALSE(QFileInfo(outside).isSymLink());
      QVariantMap values;
      ASSERT_TRUE(IniFile::Read(outside, values));
      EXPECT_EQ(values.value("slowPerformance").toString(), "true");
      EXPECT_EQ(values.value("shutdownScript").toString(), "/bin/true"); // other keys stay
      // Read through the link at the next start.
      EXPECT_TRUE(
          CLASS_SIMULATOR_CORE_MANAGER(nullptr, lab.program()).GetSimulatorMustWorkForSlowPerformanceComputer());
    } else {
      EXPECT_EQ(ReadFile(outside), outsideText);
      QString const traced = "The setting slowPerformance could not be written into " + settingsPath + ": ";
      QStringList const errors = traces.errors();
      EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [&](QString const& error) {
        return error.contains(traced) && error.endsWith(QLatin1String(row.refusal));
      })) << errors.join('\n').toStdString();
    }
  }
}

// A settings.ini the program does not read (beyond the INI bound, or no regular file) gives
// no keys: the start's read says why once, and the slow-computer switch leaves the file as it
// is, saying why it was not written, rather than replace it by a file of that one key.
TEST_F(CoreLoading, ASettingsIniThatIsNotReadIsNeitherTakenNorRewritten)
{
  QString const settingsPath = lab.program() + "/settings.ini";
  QString const outside = QDir::cleanPath(lab.partition() + "/../outside.ini");
  // Its keys, then comment lines: 1.2 MB in all.
  QByteArray large = "[General]\nslowPerformance=true\nshutdownScript=/bin/true\nallowedOrigins=http://a\n";
  while (large.size() < 1200000)
    large += "; a comment line that keeps the file beyond what is read of it\n";
  QString const tooLarge = QStringLiteral("holds %1 bytes, more than %2").arg(large.size()).arg(FileBounds::kIniFile);
  struct Case {
    char const* label;
    std::function<bool()> lay;
    QString readReason;  // why it is not read
    QString writeReason; // why the write leaves it
  };
  Case const cases[] = {
      {"a file beyond the bound", [&] { return WriteFile(settingsPath, large); }, tooLarge,
       settingsPath + " " + tooLarge + ": its keys are not read, and a rewrite would lose them"},
      {"a link to a file beyond the bound",
       [&] { return WriteFile(outside, large) && QFile::link(outside, settingsPath); }, tooLarge,
       outside + " " + tooLarge + ": its keys are not read, and a rewrite would lose them"},
      {"a FIFO", [&] { return ::mkfifo(QFile::encodeName(settingsPath).constData(), 0600) == 0; },
       "is not a regular file", "it is not a regular file"},
  };
  for (Case const& row : cases) {
    SCOPED_TRACE(row.label);
    QFile::remove(settingsPath);
    QFile::remove(outside);
    ASSERT_TRUE(row.lay());
    traces.clear();

    CLASS_SIMULATOR_CORE_MANAGER manager(nullptr, lab.program());
    EXPECT_FALSE(manager.GetSimulatorMustWorkForSlowPerformanceComputer()) << "its keys read as absent";
    QString const read = "The file " + settingsPath + " " + row.readReason +
                         ": it is not read, and its key \"slowPerformance\" reads as absent";
    EXPECT_EQ(traces.errors().filter(read).size(), 1) << traces.errors().join('\n').toStdString();

    for (bool const value : {true, false}) {
      traces.clear();
      manager.SetSimulatorMustWorkForSlowPerformanceComputer(value);
      EXPECT_EQ(manager.GetSimulatorMustWorkForSlowPerformanceComputer(), value) << "the mode changes all the same";
      QString const written =
          "The setting slowPerformance could not be written into " + settingsPath + ": " + row.writeReason;
      EXPECT_EQ(traces.errors().size(), 1) << traces.errors().join('\n').toStdString();
      EXPECT_TRUE(traces.hasError(written)) << traces.errors().join('\n').toStdString();
      QFileInfo const file(QFileInfo(settingsPath).isSymLink() ? outside : settingsPath);
      if (file.isFile()) {
        EXPECT_EQ(ReadFile(file.filePath()), large) << "the file is left as it was";
      }
    }
    EXPECT_EQ(QFileInfo(settingsPath).isSymLink(), QFileInfo::exists(outside)) << "a link stays a link";
  }
  QFile::remove(settingsPath);
  QFile::remove(outside);
}
