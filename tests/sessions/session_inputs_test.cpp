// The session input signals: the descriptor a session gets when its scripts announce their
// inputs, and the format a script reads for one plug, through real scripts whose library
// signals reach a real inputs manager the way the gateway wires them.

#include "sessions/session_inputs_manager.h"

#include "scripting/lua_container.h"
#include "support/temp_install.h"
#include "support/test_files.h"
#include "support/trace_capture.h"
#include "utils/file_bounds.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace
{

// Drives the session inputs manager through real Lua scripts and checks what it writes, reads and
// traces. Each test lays signal files and descriptors under a temporary partition, then either
// calls the manager directly or runs a script whose library signals are connected to it. It
// compares the comma-joined values the script shows, the manager's outputs and the captured error
// traces. Before each test the fixture copies the fixtures' Video_Signals tree into the partition,
// creates the folder of kSession and points the manager at the partition. Every script-driven
// request names kSession, so descriptors are always written to and read from that session's
// folder.
QString const kSession = QStringLiteral("Studio");

// The default signal of the fixtures, as an object to change key by key.
QJsonObject DefaultSignal()
{
  // Parses the fixtures' own copy, not the partition's, so files a test writes into the partition
  // never change this baseline.
  return QJsonDocument::fromJson(
             ReadFile(VDD_FIXTURES_DIR "/gateway/resources/Video_Signals/Default_Video_Signal/HDTV_1080p@60Hz.json"))
      .object();
}

// Returns a copy of signal with one key of its formatParameters changed; signal is taken by value,
// so the caller's object is untouched.
QJsonObject WithKey(QJsonObject signal, QString const& key, QJsonValue const& value)
{
  QJsonObject format = signal.value("formatParameters").toObject();
  // Only an undefined value removes the key; any other value, null included, is stored as given.
  if (value.isUndefined())
    format.remove(key);
  else
    format.insert(key, value);
  // value() returned a copy of the nested object, so the edited copy must be put back or the
  // change is lost.
  signal.insert("formatParameters", format);
  return signal;
}

// Each test gets a fresh partition, scripts folder, manager, container and trace capture, so no
// file, trace or connection crosses tests.
class SessionInputs : public ::testing::Test
{
protected:
  // A failed ASSERT here stops the test before its body runs, so every test may assume the copied
  // signals and the empty session folder exist.
  void SetUp() override
  {
    ASSERT_TRUE(partition.isValid());
    ASSERT_TRUE(CopyTreeForTest(VDD_FIXTURES_DIR "/gateway/resources/Video_Signals", videoSignals()));
    ASSERT_TRUE(QDir().mkpath(sessionFolder()));
    inputs.SetPartitionPath(partition.path());
  }

  QString videoSignals() const { return partition.path() + "/resources/Video_Signals"; }
  QString sessionFolder() const { return partition.path() + "/resources/Sessions/" + kSession; }
  // The single descriptor path that the manager's reads and writes for kSession are checked
  // against.
  QString descriptor() const { return sessionFolder() + "/SessionInputsDescriptor.json"; }

  void WriteDescriptor(QByteArray const& text) { ASSERT_TRUE(WriteFile(descriptor(), text)); }
  void WriteSignal(QString const& relative, QJsonObject const& signal)
  {
    ASSERT_TRUE(WriteFile(videoSignals() + "/" + relative, QJsonDocument(signal).toJson()));
  }

  // Runs the code as the chunk of a fresh script wired like the gateway; returns what it
  // showed with show(...), one line per call.
  QStringList RunScript(QByteArray const& code)
  {
    // The counter is pre-incremented, so the first script is INPUTS_1.lua and every run loads a
    // file of its own rather than a cached one.
    QString const path = scripts.path() + QStringLiteral("/INPUTS_%1.lua").arg(++scriptCount);
    // show converts each argument with tostring and joins them with commas into one info trace at
    // level 0; the empty LuaInit is defined and the test code is appended as the chunk body.
    QByteArray const script = "local function show(...)\n"
                              "  local parts = {}\n"
                              "  for i = 1, select('#', ...) do parts[#parts + 1] = tostring(select(i, ...)) end\n"
                              "  simulator_KyTraceLuaLevel(0, table.concat(parts, ','))\n"
                              "end\n"
                              "function LuaInit() end\n" +
                              code + "\n";
    // EXPECT rather than ASSERT, since a failing ASSERT cannot return from a function that returns
    // a list.
    EXPECT_TRUE(WriteFile(path, script));
    bool exists = false;
    QSharedPointer<CLASS_LUA_FILE> const instance = container.CreateLuaFileInstance(path, scripts.path(), exists);
    CLASS_LUA_FUNCTIONS* const library = instance->GetLuaFunctions();
    // A direct connection runs the manager inside the emitting call, so the descriptor exists
    // before the script's next statement; created keeps the result of the last announcement.
    QObject::connect(
        library, &CLASS_LUA_FUNCTIONS::SIGNAL_GetInputsAvailable, &context,
        [this](QHash<DWord, QList<DWord>> list) { created = inputs.CreateSessionInputsDescriptorFile(kSession, list); },
        Qt::DirectConnection);
    // The manager fills parameters and valid through the references, and the script then reads
    // that record when the call returns.
    QObject::connect(
        library, &CLASS_LUA_FUNCTIONS::SIGNAL_GetSignalFormatParameters, &context,
        [this](DWord input, DWord plug, T_FORMAT_PARAMETERS& parameters, bool& valid) {
          inputs.GetSessionInputsDescriptorData(kSession, input, plug, parameters, valid);
        },
        Qt::DirectConnection);
    // Cleared just before the run so traces.errors() and the shown lines hold only what this
    // script produced.
    traces.clear();
    // The script's announcements and reads, and so the connected manager calls, happen during this
    // call.
    instance->LuaFileInitialization(false);
    QStringList shown;
    for (QString const& trace : traces.infos()) {
      // Keeps the text after the ") - " that follows the "LUA[INFO] [" prefix; +4 skips that
      // separator, leaving exactly the values one show call joined.
      int const separator = trace.indexOf(QLatin1String(") - "), trace.indexOf(QLatin1String("LUA[INFO] [")));
      if (separator >= 0)
        shown << trace.mid(separator + 4);
    }
    return shown;
  }

  // The fields a script reads of the plug's format, or the validity alone when false.
  QStringList ReadPlug(int input, int plug)
  {
    // Shows fourteen fields in a fixed order, so one call yields one line that kDefault1080p or
    // kNoSignal can match whole.
    return RunScript(QStringLiteral("local s, valid = SignalFormatParametersInfo.New(%1, %2)\n"
                                    "local F = SignalFormatParametersInfo\n"
                                    "show(valid, F.Name(s), F.VerticalFreq(s), F.HActivePixPerLine(s),"
                                    " F.FormatStandard(s), F.FormatType(s), F.AspectRatio(s), F.ScanType(s),"
                                    " F.SyncTriLevel(s), F.VSyncPol(s), F.HSyncPol(s), F.PixelRepeatCoeff(s),"
                                    " F.ColorDepth(s), F.ColorSpace(s))")
                         .arg(input)
                         .arg(plug)
                         .toUtf8());
  }

  // The manager's root: it holds resources/Video_Signals and resources/Sessions/<session>.
  QTemporaryDir partition;
  QTemporaryDir scripts;
  // Numbers the script files of one test; see RunScript.
  int scriptCount = 0;
  CLASS_SIMULATOR_SESSION_INPUTS_MANAGER inputs;
  CLASS_LUA_CONTAINER container;
  QObject context;
  TraceCapture traces;
  // False until an announcement succeeds; it is reassigned by every announcement, not accumulated.
  bool created = false;
};

// Expected ReadPlug lines, fields in the order show lists them: the default fixture read as valid,
// and the record the manager gives for a plug with no signal.
QString const kDefault1080p = "true,HDTV 1080p,60000,1920,0,2,4,0,1,1,1,1,1,5";
QString const kNoSignal = "false,NONE,0,0,6,4,7,4,1,1,1,5,5,34";

} // namespace

TEST_F(SessionInputs, TheFirstAnnouncementWritesTheDescriptorAndLaterOnesChangeNothing)
{
  // Input 2 lists plug 1 twice, so its plugs object must end with a single member.
  RunScript("simulator_SetInputsAvailable({[1] = {1, 2}, [2] = {1, 1}})");
  EXPECT_TRUE(created);
  EXPECT_EQ(traces.errors(), QStringList());
  QByteArray const written = ReadFile(descriptor());
  QJsonArray const array = QJsonDocument::fromJson(written).object().value("inputs").toArray();
  ASSERT_EQ(array.size(), 2);
  QMap<int, QJsonObject> byInput;
  // Keyed by input number because the order of the array elements is not fixed by the
  // announcement.
  for (QJsonValue const element : array)
    byInput.insert(element.toObject().value("input").toInt(), element.toObject().value("plugs").toObject());
  QString const defaultPath = "Default_Video_Signal/HDTV_1080p@60Hz.json";
  EXPECT_EQ(byInput.value(1), QJsonObject({{"1", defaultPath}, {"2", defaultPath}}));
  EXPECT_EQ(byInput.value(2), QJsonObject({{"1", defaultPath}})) << "a plug listed twice gives one member";
  EXPECT_TRUE(written.contains("\n    \"inputs\": [")) << "indented by four blanks";

  // The descriptor already exists: the announcement reports success, yet the file must stay byte
  // for byte the same.
  RunScript("simulator_SetInputsAvailable({[3] = {1}})");
  EXPECT_TRUE(created);
  EXPECT_EQ(ReadFile(descriptor()), written);

  EXPECT_EQ(ReadPlug(1, 2), QStringList{kDefault1080p});
  // Input 3 is absent from the kept descriptor, so it answers like any plug that is not listed.
  EXPECT_EQ(ReadPlug(3, 1), QStringList{kNoSignal}) << "input 3 came after the descriptor";
  EXPECT_EQ(traces.errors(), QStringList());
}

TEST_F(SessionInputs, ADescriptorCannotBeWrittenWithoutItsSessionFolder)
{
  // Without the session folder the write must fail rather than create the folder.
  ASSERT_TRUE(QDir(sessionFolder()).removeRecursively());
  RunScript("simulator_SetInputsAvailable({[1] = {1}})");
  EXPECT_FALSE(created);
  EXPECT_TRUE(traces.hasError("Error: Failed to create file " + descriptor()));
  EXPECT_FALSE(QFileInfo::exists(sessionFolder())) << "no folder is created";
}

// The session's folder that is a link, to a folder that lacks the descriptor: nothing is
// written where it leads.
TEST_F(SessionInputs, ADescriptorIsNotWrittenThroughASessionFolderThatIsALink)
{
  // The link target starts empty; finding it empty afterwards shows nothing was written through
  // the link.
  QString const elsewhere = partition.path() + "/elsewhere";
  ASSERT_TRUE(QDir().mkpath(elsewhere));
  ASSERT_TRUE(QDir(sessionFolder()).removeRecursively());
  ASSERT_TRUE(QFile::link(elsewhere, sessionFolder()));
  RunScript("simulator_SetInputsAvailable({[1] = {1}})");
  EXPECT_FALSE(created);
  EXPECT_TRUE(traces.hasError("The folder " + sessionFolder() + " is a link: nothing is read or written through it"));
  EXPECT_TRUE(traces.hasError("Error: Failed to create file " + descriptor()));
  EXPECT_TRUE(QDir(elsewhere).isEmpty());
}

TEST_F(SessionInputs, SessionNamesThatAreNoFolderNamesWriteNothing)
{
  // An empty name, a parent reference and a nested path are each refused for both writing and
  // reading.
  for (QString const& name : {QString(), QString(".."), QString("a/b")}) {
    EXPECT_FALSE(inputs.CreateSessionInputsDescriptorFile(name, {{1, {1}}})) << name.toStdString();
    // Starts true, so a false afterwards shows the manager set it.
    bool valid = true;
    _FORMAT_PARAMETERS p = FormatParametersReset();
    inputs.GetSessionInputsDescriptorData(name, 1, 1, p, valid);
    EXPECT_FALSE(valid);
  }
  // These are where such names could have led the descriptor; neither may exist.
  EXPECT_FALSE(QFileInfo::exists(partition.path() + "/resources/SessionInputsDescriptor.json"));
  EXPECT_FALSE(QFileInfo::exists(partition.path() + "/resources/Sessions/SessionInputsDescriptor.json"));
}

TEST_F(SessionInputs, ARequestBeforeAnyDescriptorLeavesTheRecordAsPassed)
{
  // The script's own record is zeroed: it comes back so, with valid false.
  EXPECT_EQ(RunScript("local s, valid = SignalFormatParametersInfo.New(1, 1)\n"
                      "show(valid, SignalFormatParametersInfo.Name(s), SignalFormatParametersInfo.FormatStandard(s))"),
            QStringList{"false,,0"});
  EXPECT_TRUE(traces.hasError("Error: File Studio/SessionInputsDescriptor.json doesn't exit"));
}

// A device may announce many inputs: what the descriptor's writer writes, its reader reads,
// up to the bound they share. A list whose descriptor would pass it is not written, and the
// requests then answer as for a session without a descriptor.
TEST_F(SessionInputs, TheDescriptorOfManyInputsIsReadBackAndOneBeyondTheBoundIsNotWritten)
{
  // Builds inputs 1 to count, each with plugs 1 to plugsPerInput, e.g. announce(2, 2) gives {1:
  // [1, 2], 2: [1, 2]}.
  auto announce = [](DWord count, DWord plugsPerInput) {
    QHash<DWord, QList<DWord>> list;
    for (DWord input = 1; input <= count; ++input)
      for (DWord plug = 1; plug <= plugsPerInput; ++plug)
        list[input].append(plug);
    return list;
  };

  // 4,000 inputs of 4 plugs: about 1.4 MB, beyond what an information file may hold.
  ASSERT_TRUE(inputs.CreateSessionInputsDescriptorFile(kSession, announce(4000, 4)));
  qint64 const written = QFileInfo(descriptor()).size();
  // Over 1 MiB yet within the descriptor's own bound, so writer and reader agree on the larger
  // limit.
  EXPECT_GT(written, qint64(1) << 20);
  EXPECT_LE(written, FileBounds::kSessionInputsDescriptor);
  EXPECT_EQ(ReadPlug(1, 1), QStringList{kDefault1080p});
  // The last input and plug are read back, showing the whole file was parsed.
  EXPECT_EQ(ReadPlug(4000, 4), QStringList{kDefault1080p});
  EXPECT_EQ(traces.errors(), QStringList());

  // 50,000 inputs of 4 plugs: about 17.4 MB.
  ASSERT_TRUE(QFile::remove(descriptor()));
  traces.clear();
  EXPECT_FALSE(inputs.CreateSessionInputsDescriptorFile(kSession, announce(50000, 4)));
  EXPECT_FALSE(QFileInfo::exists(descriptor()));
  // The refusal names the announced input count and the size the descriptor would have; exactly
  // one such error is expected.
  QStringList const refusals = traces.errors().filter(
      QStringLiteral("Error: Failed to create file %1: the descriptor of the 50000 inputs announced would hold ")
          .arg(descriptor()));
  ASSERT_EQ(refusals.size(), 1) << traces.errors().join('\n').toStdString();
  EXPECT_TRUE(refusals.first().endsWith(
      QStringLiteral(" bytes, more than the %1 that are read of it").arg(FileBounds::kSessionInputsDescriptor)));
  EXPECT_EQ(traces.errors().size(), 1);
  // With nothing written, the request answers as in the test without any descriptor.
  EXPECT_EQ(RunScript("local s, valid = SignalFormatParametersInfo.New(1, 1)\n"
                      "show(valid, SignalFormatParametersInfo.Name(s), SignalFormatParametersInfo.FormatStandard(s))"),
            QStringList{"false,,0"});
  EXPECT_TRUE(traces.hasError("Error: File Studio/SessionInputsDescriptor.json doesn't exit"));
}

// A descriptor laid beyond the bound is not read: every plug answers no signal, with the
// file's size in a trace.
TEST_F(SessionInputs, ADescriptorBeyondItsBoundIsNotRead)
{
  QByteArray const text = R"({"inputs": [{"input": 1, "plugs": {"1": "Default_Video_Signal/HDTV_1080p@60Hz.json"}}]})";
  // Checks the bound itself and one byte past it; only the size changes between the two runs.
  for (qint64 const size : {FileBounds::kSessionInputsDescriptor, FileBounds::kSessionInputsDescriptor + 1}) {
    SCOPED_TRACE(size);
    bool const read = size <= FileBounds::kSessionInputsDescriptor;
    // The object, then blanks, which JSON reads past: only the size differs.
    WriteDescriptor(text + QByteArray(size - text.size(), ' '));
    EXPECT_EQ(ReadPlug(1, 1), QStringList{read ? kDefault1080p : kNoSignal});
    EXPECT_EQ(traces.hasError(QStringLiteral("The file %1 holds %2 bytes, more than %3: it is not read")
                                  .arg(descriptor())
                                  .arg(size)
                                  .arg(FileBounds::kSessionInputsDescriptor)),
              !read)
        << traces.errors().join('\n').toStdString();
  }
}

TEST_F(SessionInputs, HowTheDescriptorIsRead)
{
  // The 720p file differs from the default only in active width 1280, so the fourth shown field
  // tells which file answered.
  WriteSignal("Other/720p.json", WithKey(DefaultSignal(), "hActivePixPerLine", 1280));
  // Elements lack an input, duplicate plug keys as "01" and "1", use a non-numeric key and a
  // non-text value, repeat input 4 and give a fractional input.
  WriteDescriptor(R"({"inputs": [
      {"plugs": {"1": "Other/720p.json"}},
      {"input": 2, "plugs": {"1": "Other/720p.json", "01": "Default_Video_Signal/HDTV_1080p@60Hz.json",
                             "x": "Other/720p.json", "3": 17}},
      {"input": 4, "plugs": {"1": "Other/720p.json"}},
      {"input": 4, "plugs": {"2": "Other/720p.json"}},
      {"input": 4.5, "plugs": {"0": "Other/720p.json"}}]})");
  // An expected text of four characters is the active width alone (the 720p file's 1280).
  struct Case {
    char const* name;
    int input, plug;
    QString expected;
    QString trace;
  } const cases[] = {
      {"an element without input answers input 0", 0, 1, "1280", ""},
      {"01 comes before 1 in text order", 2, 1, kDefault1080p, ""},
      {"a key that is no number stands for plug 0", 2, 0, "1280",
       "The key plug value of file Studio/SessionInputsDescriptor.json is incorrect."},
      {"a plug value that is no text", 2, 3, kNoSignal, ""},
      {"an element without the plug leaves the earlier answer", 4, 1, "1280", ""},
      {"an input that is not listed", 9, 1, kNoSignal, ""},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList const shown = ReadPlug(c.input, c.plug);
    ASSERT_EQ(shown.size(), 1);
    // A four-character expectation is compared only with the fourth comma-separated field, the
    // active width.
    if (c.expected.size() == 4)
      EXPECT_EQ(shown.first().section(',', 3, 3), c.expected);
    else
      EXPECT_EQ(shown.first(), c.expected);
    // An empty trace means the read must raise no error at all.
    if (c.trace.isEmpty())
      EXPECT_EQ(traces.errors(), QStringList());
    else
      EXPECT_TRUE(traces.hasError(c.trace)) << traces.errors().join('\n').toStdString();
  }
}

TEST_F(SessionInputs, ASignalPathMustStayInsideTheVideoSignalsFolder)
{
  ASSERT_TRUE(WriteFile(partition.path() + "/resources/outside.json", QJsonDocument(DefaultSignal()).toJson()));
  // link.json lies inside Video_Signals but points outside it.
  ASSERT_TRUE(QFile::link(partition.path() + "/resources/outside.json", videoSignals() + "/link.json"));
  WriteDescriptor(R"({"inputs": [{"input": 1, "plugs": {"1": "../outside.json", "2": "link.json",
      "3": "Default_Video_Signal/../Default_Video_Signal/HDTV_1080p@60Hz.json"}}]})");
  EXPECT_EQ(ReadPlug(1, 1), QStringList{kNoSignal});
  EXPECT_TRUE(traces.hasError("The signal file ../outside.json named by Studio/SessionInputsDescriptor.json lies "
                              "outside the Video_Signals folder"));
  EXPECT_EQ(ReadPlug(1, 2), QStringList{kNoSignal});
  // Still one error: the link is refused without a trace of its own.
  EXPECT_EQ(traces.errors().size(), 1);
  EXPECT_EQ(ReadPlug(1, 3), QStringList{kDefault1080p}) << "a path that stays inside is read";
}

TEST_F(SessionInputs, EveryKeyOfASignalFileIsChecked)
{
  // Each case writes its signal to test.json and reads it directly, without a descriptor or a
  // script.
  QJsonObject const good = DefaultSignal();
  struct Case {
    char const* name;
    QJsonObject signal;
    bool valid;
  } const cases[] = {
      {"the default signal", good, true},
      {"with any signalInfo",
       [&] {
         QJsonObject s = good;
         s.insert("signalInfo", QJsonArray{1, "two"});
         return s;
       }(),
       true},
      {"vSync 255", WithKey(good, "vSync", 255), false},
      {"vSync 254", WithKey(good, "vSync", 254), true},
      {"hSync 65535", WithKey(good, "hSync", 65535), false},
      {"pixelRepeatCoeff 31", WithKey(good, "pixelRepeatCoeff", 31), false},
      {"pixelClockFreq -1", WithKey(good, "pixelClockFreq", -1), false},
      {"a fractional rate", WithKey(good, "verticalFreq", 59.94), false},
      {"a rate beyond 32 bits", WithKey(good, "verticalFreq", 4294967296.0), false},
      {"tri-level sync as a number", WithKey(good, "syncTriLevel", 1), false},
      {"an empty name", WithKey(good, "name", ""), false},
      {"a name that is no text", WithKey(good, "name", 5), false},
      {"a standard as a text", WithKey(good, "formatStandard", "SMPTE"), true},
      {"a colour space as null", WithKey(good, "colorSpace", QJsonValue::Null), false},
      {"no formatParameters", QJsonObject{{"signalInfo", 1}}, false},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteFile(videoSignals() + "/test.json", QJsonDocument(c.signal).toJson()));
    // Cleared per case so the parse-error check sees only this case.
    traces.clear();
    bool valid = false;
    _FORMAT_PARAMETERS p = FormatParametersReset();
    inputs.GetSignalFormatParameters(videoSignals() + "/test.json", p, valid);
    EXPECT_EQ(valid, c.valid);
    EXPECT_EQ(traces.hasError("File: test.json cannot be parsed"), !c.valid);
    // A rejected file must leave exactly the no-signal record, compared byte for byte.
    if (!c.valid) {
      _FORMAT_PARAMETERS const none = CLASS_SIMULATOR_SESSION_INPUTS_MANAGER::NoSignalParameters();
      EXPECT_EQ(std::memcmp(&p, &none, sizeof p), 0);
    }
  }
  // Every one of the 32 keys is required.
  QStringList const keys = good.value("formatParameters").toObject().keys();
  ASSERT_EQ(keys.size(), 32);
  // Each key in turn is replaced in an otherwise good signal, and the manager must then report it
  // invalid.
  for (QString const& key : keys) {
    bool valid = true;
    _FORMAT_PARAMETERS p = FormatParametersReset();
    ASSERT_TRUE(WriteFile(videoSignals() + "/test.json", QJsonDocument(WithKey(good, key, QJsonValue())).toJson()));
    inputs.GetSignalFormatParameters(videoSignals() + "/test.json", p, valid);
    EXPECT_FALSE(valid) << key.toStdString();
  }
}

TEST_F(SessionInputs, ValuesAsTheFileGivesThem)
{
  QJsonObject signal = WithKey(DefaultSignal(), "formatStandard", "SMPTE");
  // -2 kept to its low 8 bits is 0xFE, that is 254.
  signal = WithKey(signal, "vSync", -2);            // keeps its low 8 bits
  // 17 in five bits is 10001; with the top bit read as a sign it becomes 17 - 32 = -15.
  signal = WithKey(signal, "pixelRepeatCoeff", 17); // five bits read back with their sign
  // 11 ASCII bytes, three two-byte characters and " 60" make 20 bytes.
  signal = WithKey(signal, "name", QString::fromUtf8("HDTV 1080p \xC3\xA9\xC3\xA9\xC3\xA9 60")); // 20 bytes
  WriteSignal("custom.json", signal);
  bool valid = false;
  _FORMAT_PARAMETERS p = FormatParametersReset();
  inputs.GetSignalFormatParameters(videoSignals() + "/custom.json", p, valid);
  ASSERT_TRUE(valid);
  // A text standard is accepted and stored as all ones.
  EXPECT_EQ(static_cast<unsigned int>(p.formatStandard), 0xFFFFFFFFu);
  EXPECT_EQ(p.vSync, 254);
  EXPECT_EQ(p.pixelRepeatCoeff, -15);
  EXPECT_STREQ(p.name, "HDTV 1080p \xC3\xA9\xC3\xA9") << "cut before a split character";
  // Keys left unchanged keep the fixture's values.
  EXPECT_EQ(p.totalLines, 1125);
  EXPECT_EQ(p.colorSpace, SIG_COLOR_SPACE_YCBCR_709_444);
}

TEST_F(SessionInputs, AFolderOrAMissingFileIsNoSignalWithoutATrace)
{
  // Starts true, so each false is set by the manager; neither case may trace an error.
  bool valid = true;
  _FORMAT_PARAMETERS p = FormatParametersReset();
  inputs.GetSignalFormatParameters(videoSignals(), p, valid);
  EXPECT_FALSE(valid) << "a folder";
  inputs.GetSignalFormatParameters(videoSignals() + "/missing.json", p, valid);
  EXPECT_FALSE(valid);
  EXPECT_EQ(traces.errors(), QStringList());
}

TEST_F(SessionInputs, ASignalFileThatCannotBeOpened)
{
  bool valid = true;
  _FORMAT_PARAMETERS p = FormatParametersReset();
  ASSERT_TRUE(WriteFile(videoSignals() + "/locked.json", QJsonDocument(DefaultSignal()).toJson()));
  // Clears every permission; a user who can still open the file cannot test the failure, so the
  // test is skipped.
  QFile::setPermissions(videoSignals() + "/locked.json", QFileDevice::Permissions());
  if (QFile(videoSignals() + "/locked.json").open(QIODevice::ReadOnly))
    GTEST_SKIP() << "running with the right to read any file";
  inputs.GetSignalFormatParameters(videoSignals() + "/locked.json", p, valid);
  EXPECT_FALSE(valid);
  // An unreadable file traces at each stage: open, read and parse.
  EXPECT_TRUE(traces.hasError("Cannot open file: locked.json"));
  EXPECT_TRUE(traces.hasError("File: locked.json cannot be read correctly"));
  EXPECT_TRUE(traces.hasError("File: locked.json cannot be parsed"));
}
