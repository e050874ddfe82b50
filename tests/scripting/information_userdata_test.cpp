// The scripts' session information objects and the inputs declaration, run in real
// scripts: what each "New" asks, what the object then answers, and the argument errors.

#include "library_case.h"

// Runs short Lua scripts through LibraryCaseRunner against a rig whose fields supply the answers.
// For each script it checks the rig calls made, the messages reported and the values passed to
// show, each written as type:value. Every information object is built by a New call that asks the
// rig once; the accessors then make no further rig calls. Argument errors surface through pcall as
// false plus the message. The last test covers simulator_SetInputsAvailable, which hands a table
// of inputs and their plugs on to the rig.
TEST(InformationUserdata, OptionCards)
{
  LibraryCaseRunner runner;
  runner.rig.slotIds = QStringList{"SLOT_1", "SLOT_2", "SLOT_3"};
  runner.rig.optionIds = QStringList{"OPT_SDI", "OPT_HDMI", "OPT_DP"};
  // Option cards are indexed from 0: 0 and 2 are the first and last of three, while 3 and -1 are
  // both refused as out of range on argument #2.
  runner.Check({"three cards",
                "local cards = SessionOptionCardsInfo.New()\n"
                "show(SessionOptionCardsInfo.OptionCardsCount(cards))\n"
                "show(SessionOptionCardsInfo.Get(cards, 0))\n"
                "show(SessionOptionCardsInfo.Get(cards, 2))\n"
                "show(pcall(SessionOptionCardsInfo.Get, cards, 3))\n"
                "show(pcall(SessionOptionCardsInfo.Get, cards, -1))\n"
                "show(getmetatable(cards) == debug.getregistry()['RarIzid.SessionOptionCardsInfo'])",
                {"GetSlotsIdList:", "GetOptionsIdList:"},
                {},
                {"integer:3", "string:SLOT_1,string:OPT_SDI", "string:SLOT_3,string:OPT_DP",
                 "boolean:false,string:bad argument #2 to '?' (index out of range)",
                 "boolean:false,string:bad argument #2 to '?' (index out of range)", "boolean:true"}});
}

TEST(InformationUserdata, OptionCardsBeyondTheBlockAreCut)
{
  LibraryCaseRunner runner;
  // With 120 slot ids the count stops at 100, so 99 is the last valid index, and its option comes
  // back empty because only one option id exists.
  for (int i = 0; i < 120; ++i)
    runner.rig.slotIds << QStringLiteral("SLOT_%1").arg(i);
  runner.rig.optionIds = QStringList{"only one"};
  // 48 ASCII bytes then a two-byte character: the 49-byte field cannot hold it whole.
  runner.rig.slotIds[0] = QString(48, 'a') + QString::fromUtf8("\xC3\xA9");
  // Slot 0 shows a length of 48: the two-byte character that would cross the field end is dropped
  // whole rather than split.
  runner.Check({"clamped",
                "local cards = SessionOptionCardsInfo.New()\n"
                "show(SessionOptionCardsInfo.OptionCardsCount(cards))\n"
                "local slot, option = SessionOptionCardsInfo.Get(cards, 0)\n"
                "show(#slot, option)\n"
                "show(SessionOptionCardsInfo.Get(cards, 99))",
                {"GetSlotsIdList:", "GetOptionsIdList:"},
                {},
                {"integer:100", "integer:48,string:only one", "string:SLOT_99,string:"}});
}

TEST(InformationUserdata, DeviceVersions)
{
  LibraryCaseRunner runner;
  // The number is cut to 16 bits: 70000 - 65536 gives the 4464 the script sees.
  runner.rig.dev = 70000;
  runner.rig.deviceName = "KS84";
  runner.rig.updaterVersion = "02.00.00";
  runner.Check({"versions",
                "local versions = DeviceVersionsInfo.New()\n"
                "show(DeviceVersionsInfo.Get(versions))",
                {"GetVersionsInfo:"},
                {},
                {"string:KS84,integer:4464,string:02.00.00"}});
}

TEST(InformationUserdata, InputsConfigurationIsEmptyWhenNobodyAnswers)
{
  LibraryCaseRunner runner;
  // With no configuration set the object holds zero inputs, so input 1 is already out of range for
  // both PlugsCount and Get.
  runner.Check({"empty",
                "local inputs = InputsConfSignalsInfo.New()\n"
                "show(InputsConfSignalsInfo.InputsCount(inputs))\n"
                "show(pcall(InputsConfSignalsInfo.PlugsCount, inputs, 1))\n"
                "show(pcall(InputsConfSignalsInfo.Get, inputs, 1, 1))",
                {"GetInputsConf:"},
                {},
                {"integer:0", "boolean:false,string:bad argument #2 to '?' (index out of range)",
                 "boolean:false,string:bad argument #2 to '?' (index out of range)"}});
}

TEST(InformationUserdata, InputsConfigurationWhenAnswered)
{
  LibraryCaseRunner runner;
  // Input 7 with one plug carrying 200. Inputs and plugs are indexed from 1, and Get returns the
  // input number, the value and the name. The 200 reads back as -56, a signed 8-bit value (200 -
  // 256), and plug 2 fails on argument #3.
  runner.rig.inputsConf.insert(7, {{200, "HDMI"}});
  runner.Check({"one input",
                "local inputs = InputsConfSignalsInfo.New()\n"
                "show(InputsConfSignalsInfo.InputsCount(inputs), InputsConfSignalsInfo.PlugsCount(inputs, 1))\n"
                "show(InputsConfSignalsInfo.Get(inputs, 1, 1))\n"
                "show(pcall(InputsConfSignalsInfo.Get, inputs, 1, 2))",
                {"GetInputsConf:"},
                {},
                {"integer:1,integer:1", "integer:7,integer:-56,string:HDMI",
                 "boolean:false,string:bad argument #3 to '?' (index out of range)"}});
}

TEST(InformationUserdata, SignalFormat)
{
  LibraryCaseRunner runner;
  runner.rig.onSignalFormat = [](DWord input, DWord plug, T_FORMAT_PARAMETERS& parameters, bool& valid) {
    // Only input 1, plug 2 is filled in; any other pair leaves valid false, and the script then
    // sees an empty name.
    if (input != 1 || plug != 2)
      return;
    parameters = FormatParametersReset();
    FormatParametersSetName(parameters, "HDTV 1080p");
    parameters.verticalFreq = 59940;
    // 3000000000 - 4294967296 gives the -1294967296 expected below.
    parameters.pixelClockFreq = 3000000000u; // read back as a signed 32-bit number
    // 40000 - 65536 gives -25536.
    parameters.totalPixelsPerLine = 40000;   // and this one as a signed 16-bit number
    // Like the inputs value, 200 reads back as -56.
    parameters.formatEnum = 200;
    parameters.syncTriLevel = 1;
    parameters.pixelRepeatCoeff = -1;
    parameters.colorSpace = SIG_COLOR_SPACE_YCBCR_709_444;
    valid = true;
  };
  // The string '1' is accepted as a plug number, so the rig is asked for 3;1. A missing plug is an
  // argument #2 error, and a plain table in place of the object is refused on argument #1.
  runner.Check(
      {"known plug",
       "local signal, valid = SignalFormatParametersInfo.New(1, 2)\n"
       "show(valid, SignalFormatParametersInfo.Name(signal), SignalFormatParametersInfo.VerticalFreq(signal))\n"
       "show(SignalFormatParametersInfo.PixelClockFreq(signal), "
       "SignalFormatParametersInfo.TotalPixelsPerLine(signal), SignalFormatParametersInfo.FormatEnum(signal))\n"
       "show(SignalFormatParametersInfo.SyncTriLevel(signal), SignalFormatParametersInfo.VSyncPol(signal), "
       "SignalFormatParametersInfo.PixelRepeatCoeff(signal), SignalFormatParametersInfo.ColorSpace(signal), "
       "SignalFormatParametersInfo.FormatStandard(signal))\n"
       "local other, known = SignalFormatParametersInfo.New(3, '1')\n"
       "show(known, SignalFormatParametersInfo.Name(other))\n"
       "show(pcall(SignalFormatParametersInfo.New, 1))\n"
       "show(pcall(SignalFormatParametersInfo.Name, {}))",
       {"GetSignalFormatParameters:1;2", "GetSignalFormatParameters:3;1"},
       {},
       {"boolean:true,string:HDTV 1080p,integer:59940", "integer:-1294967296,integer:-25536,integer:-56",
        "integer:1,integer:0,integer:-1,integer:5,integer:6",
        "boolean:false,string:", "boolean:false,string:bad argument #2 to '?' (number expected, got no value)",
        "boolean:false,string:bad argument #1 to '?' (RarIzid.SignalFormatParametersInfo expected, got table)"}});
}

TEST(InformationUserdata, AWrongObjectIsAnArgumentError)
{
  LibraryCaseRunner runner;
  // Handing one kind of object to another kind's accessor names both types in the error. 1.5 is
  // refused because it has no integer value.
  runner.Run("local cards = SessionOptionCardsInfo.New()\n"
             "show(pcall(DeviceVersionsInfo.Get, cards))\n"
             "show(pcall(SignalFormatParametersInfo.New, 1.5, 1))");
  EXPECT_EQ(runner.Results(),
            (QStringList{"boolean:false,string:bad argument #1 to '?' (RarIzid.DeviceVersionsInfo expected, got "
                         "RarIzid.SessionOptionCardsInfo)",
                         "boolean:false,string:bad argument #1 to '?' (number has no integer representation)"}));
  // The refused "New" asked nothing.
  EXPECT_EQ(runner.rig.Calls("GetSignalFormatParameters"), QStringList());
}

TEST(InformationUserdata, DeclaringTheInputs)
{
  LibraryCaseRunner runner;
  // Numeric texts convert, so '2' becomes 2, while 'x' and 3.5 become 0. An empty plug table gives
  // "4=". The function returns nothing, so select('#') shows 0.
  runner.Check({"plugs as numbers and texts",
                "simulator_SetInputsAvailable({[1] = {1, 2}, [2] = {'2', 'x', 3.5}, [4] = {}})\n"
                "show(select('#', simulator_SetInputsAvailable({[3] = {1}})))",
                {"GetInputsAvailable:1=1,2;2=2,0,0;4=", "GetInputsAvailable:3=1"},
                {},
                {"integer:0"}});
  // No argument, two arguments or a non-table argument are reported without calling the rig. A
  // plug list that is not a table is reported, yet the input is still passed on with no plugs.
  runner.Check({"refused calls",
                "simulator_SetInputsAvailable()\n"
                "simulator_SetInputsAvailable({}, {})\n"
                "simulator_SetInputsAvailable('1')\n"
                "simulator_SetInputsAvailable({[5] = 'plug'})",
                {"GetInputsAvailable:5="},
                {"simulator_SetInputsAvailable expects one table of inputs",
                 "simulator_SetInputsAvailable expects one table of inputs",
                 "simulator_SetInputsAvailable expects one table of inputs",
                 "simulator_SetInputsAvailable: the plugs of input 5 are not a table"},
                {}});
  // A non-number key is a Lua argument error rather than a reported message, and nothing reaches
  // the rig.
  runner.Run("show(pcall(simulator_SetInputsAvailable, {x = {1}}))");
  EXPECT_EQ(runner.Results().join("\n").toStdString(),
            "boolean:false,string:bad argument #2 to 'simulator_SetInputsAvailable' (number expected, got string)");
  EXPECT_EQ(runner.rig.Calls("GetInputsAvailable"), QStringList());
}
