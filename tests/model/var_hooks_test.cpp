// The access hooks on a real word variable: who may read and write, the same-value
// filter, the traces of unhandled sources, and what the registered callbacks hear.

#include "model/hook_callbacks.h"
#include "model/var_hooks.h"
#include "model/vars_helpers.h"
#include "support/trace_capture.h"
#include "vars/vars_kind_table.h"
#include "vars/vars_kinds.h"
#include "vars/vars_mem_info.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Builds a standalone word variable "V" with range 0..100 and stored value 5, wired to the word
// hook table. The "Word" kind builds a CLASS_VARS_WORD, so the cast only narrows the returned
// pointer, and the caller owns the result.
std::unique_ptr<CLASS_VARS_WORD> MakeWord(unsigned int flags, CLASS_ABSTRACT_VARSMEM_INFO* memInfo = nullptr)
{
  VarsDefinition definition;
  definition.type = "16";
  definition.group = "G";
  definition.name = "V";
  definition.flags = flags;
  definition.memInfo = memInfo;
  definition.cmd = definition.resp = "V";
  definition.exportCategory = "NONE";
  definition.hooks = &VAR_EXT_InitWordDesc;
  return std::unique_ptr<CLASS_VARS_WORD>(
      static_cast<CLASS_VARS_WORD*>(VarsKindByTypeWord("Word")->makeNumeric(definition, 0, 100, 5)));
}

// These helpers build the tail of an expected trace line. ExpectTraces matches with endsWith, so
// any prefix on a trace line is ignored.
QString NotChanged(QString const& tag)
{
  return "VarsOnAfterNotChange on V with src " + tag + " was not handled by";
}
QString Changed(QString const& tag)
{
  return "VarsOnAfterChange on V with src " + tag + " was not handled by";
}
QString WriteRefused(QString const& tag)
{
  return "Write access not allowed on V by " + tag;
}

// Requires exactly as many error traces as expected, in the same order. On a count mismatch it
// prints every captured error.
void ExpectTraces(TraceCapture const& capture, QStringList const& expected)
{
  QStringList const errors = capture.errors();
  ASSERT_EQ(errors.size(), expected.size()) << errors.join('\n').toStdString();
  for (int i = 0; i < errors.size(); ++i)
    EXPECT_TRUE(errors.at(i).endsWith(expected.at(i))) << errors.at(i).toStdString();
}

// One write attempt: the source list, the variable's flags, the value written at linear index 0,
// whether it should be stored, and the error traces expected in order.
struct WriteCase {
  QStringList src;
  unsigned int flags;
  quint16 value;
  bool changes;
  QStringList traces;
};

TEST(AccessHooks, WritesBySourceAndFlags)
{
  // Each row writes into a fresh variable holding 5, with range 0..100. In the FACTORY and COM
  // INTERN rows, a change traces that the after-change hook did not handle the source. Some
  // refusals (for example DEBUG) add an after-not-change trace, while INIT and IGNORE refusals do
  // not. Adding "CAN_QUILLMAR" as a second element removes the hook traces, as the COM INTERN and
  // DEBUG rows show. Writing 101 is refused without a trace.
  std::vector<WriteCase> const cases = {
      {{"EXTERN"}, 0x0, 9, false, {WriteRefused("EXTERN")}},
      {{"EXTERN"}, 0x10, 9, true, {}},
      {{"FAV"}, 0x10, 9, true, {}},
      {{"KPL"}, 0x8, 9, false, {WriteRefused("KPL")}},
      {{"INIT"}, 0x0, 9, true, {}},
      {{"INIT", "CAN_QUILLMAR"}, 0xFFFFF, 9, false, {WriteRefused("INIT")}},
      {{"INTERNAL"}, 0x40, 9, true, {}},
      {{"INTERNAL"}, 0x4, 9, false, {WriteRefused("INTERNAL")}},
      {{"MEM"}, 0x0, 9, true, {}},
      {{"FACTORY"}, 0x0, 9, true, {Changed("FACTORY")}},
      {{"DEBUG"}, 0xFFFFF, 9, false, {WriteRefused("DEBUG"), NotChanged("DEBUG")}},
      {{"DIESE INTERN"}, 0x40000, 9, true, {Changed("DIESE INTERN")}},
      {{"DIESE INTERN"}, 0x3FFFF, 9, false, {WriteRefused("DIESE INTERN"), NotChanged("DIESE INTERN")}},
      {{"DIESE EXTERN"}, 0xFFFFF, 9, false, {WriteRefused("DIESE EXTERN"), NotChanged("DIESE EXTERN")}},
      {{"COM INTERN"}, 0x4, 9, true, {Changed("COM INTERN")}},
      {{"COM INTERN"}, 0x40, 9, false, {WriteRefused("COM INTERN"), NotChanged("COM INTERN")}},
      {{"COM INTERN", "CAN_QUILLMAR"}, 0x4, 9, true, {}},
      {{"DEBUG", "CAN_QUILLMAR"}, 0x0, 9, false, {WriteRefused("DEBUG")}},
      {{"IGNORE"}, 0xFFFFF, 9, false, {WriteRefused("IGNORE")}},
      {{"REQUEST INTERN"}, 0xFFFFF, 9, false, {WriteRefused("REQUEST INTERN"), NotChanged("REQUEST INTERN")}},
      {{"RESET"}, 0xFFFFF, 9, false, {WriteRefused("RESET"), NotChanged("RESET")}},
      // Same value: the filter stops it unless the source bypasses it.
      {{"EXTERN"}, 0x11, 5, false, {}},
      {{"EXTERN"}, 0x10, 5, true, {}},
      {{"INIT"}, 0x1, 5, true, {}},
      {{"DEBUG"}, 0x1, 5, false, {WriteRefused("DEBUG"), NotChanged("DEBUG")}},
      // Out of range: refused by the variable itself, after permission.
      {{"EXTERN"}, 0x10, 101, false, {}},
  };
  for (WriteCase const& c : cases) {
    // Flags print in hex, so a failing row shows up as, for example, "EXTERN flags 10 value 9".
    SCOPED_TRACE(
        QStringLiteral("%1 flags %2 value %3").arg(c.src.join('|')).arg(c.flags, 0, 16).arg(c.value).toStdString());
    // Each case gets a new variable, so no earlier write can change the stored value or the signal
    // count.
    auto var = MakeWord(c.flags);
    QSignalSpy changes(var.get(), &CLASS_VARS::SIGNAL_NewValueEvent);
    TraceCapture capture;
    var->LinearSet(c.src, c.value, 0, QString());
    EXPECT_EQ(changes.count(), c.changes ? 1 : 0);
    // The value is read back with SRC_INIT_REF at index 0. It must be the written value after a
    // change, and the initial 5 otherwise.
    EXPECT_EQ(var->LinearGetValue(SRC_INIT_REF, 0, QString()).toUInt(), c.changes ? c.value : 5u);
    ExpectTraces(capture, c.traces);
  }
}

struct ReadCase {
  QStringList src;
  unsigned int flags;
  bool allowed;
};

TEST(AccessHooks, ReadsBySourceAndFlags)
{
  // In an allowed read the stored 5 comes back. In a refused read 65535 comes back with one trace
  // naming the first element of the source list.
  std::vector<ReadCase> const cases = {
      {{"EXTERN"}, 0x8, true},       {{"EXTERN"}, 0x2, false},        {{"KPL"}, 0x8, true},
      {{"DIESE EXTERN"}, 0x8, true}, {{"DIESE EXTERN"}, 0x2, false},  {{"INTERNAL"}, 0x20, true},
      {{"INTERNAL"}, 0x2, false},    {{"REQUEST INTERN"}, 0x2, true}, {{"REQUEST INTERN"}, 0x20, false},
      {{"INIT"}, 0x2, true},         {{"INIT"}, 0x28, false},         {{"DEBUG"}, 0x2, true},
  };
  for (ReadCase const& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 flags %2").arg(c.src.join('|')).arg(c.flags, 0, 16).toStdString());
    auto var = MakeWord(c.flags);
    TraceCapture capture;
    EXPECT_EQ(var->LinearGet(c.src, 0, QString()).toUInt(), c.allowed ? 5u : 65535u);
    if (c.allowed)
      ExpectTraces(capture, {});
    else
      ExpectTraces(capture, {"Read access not allowed on V by " + c.src.first()});
  }
}

// All six per-kind tables must carry the byte table's seven pointers, so the hooks exercised here
// on a word variable are the same functions every kind uses.
TEST(AccessHooks, AllSixTablesHoldTheSameSevenHooks)
{
  CLASS_VARS::_VARS_INIT_DESC const* tables[] = {&VAR_EXT_InitByteDesc,  &VAR_EXT_InitWordDesc,
                                                 &VAR_EXT_InitDWordDesc, &VAR_EXT_InitStringDesc,
                                                 &VAR_EXT_InitFloatDesc, &VAR_EXT_InitBoolDesc};
  for (auto const* table : tables) {
    // Every slot is filled, and with the same hook in every table.
    EXPECT_NE(table->DoNotFilter, nullptr);
    EXPECT_NE(table->OnBeforeGet, nullptr);
    EXPECT_NE(table->OnAfterGet, nullptr);
    EXPECT_NE(table->OnAfterGetAll, nullptr);
    EXPECT_NE(table->OnBeforeSet, nullptr);
    EXPECT_NE(table->OnAfterChange, nullptr);
    EXPECT_NE(table->OnAfterNotChange, nullptr);
    EXPECT_EQ(table->DoNotFilter, VAR_EXT_InitByteDesc.DoNotFilter);
    EXPECT_EQ(table->OnBeforeGet, VAR_EXT_InitByteDesc.OnBeforeGet);
    EXPECT_EQ(table->OnAfterGet, VAR_EXT_InitByteDesc.OnAfterGet);
    EXPECT_EQ(table->OnAfterGetAll, VAR_EXT_InitByteDesc.OnAfterGetAll);
    EXPECT_EQ(table->OnBeforeSet, VAR_EXT_InitByteDesc.OnBeforeSet);
    EXPECT_EQ(table->OnAfterChange, VAR_EXT_InitByteDesc.OnAfterChange);
    EXPECT_EQ(table->OnAfterNotChange, VAR_EXT_InitByteDesc.OnAfterNotChange);
  }
}

// Records what the external and internal send lists hear while it lives.
class CallbackRecorder
{
public:
  CallbackRecorder()
  {
    // Each registration returns a key, which is kept for the destructor. The four lambdas log
    // "ext", "int", "extAll" or "intAll", followed by the joined source list and either the value
    // or the number of values.
    m_ext = VARSMANAGER_CallBackExtern_ExtSendSet_Register(
        [this](CLASS_VARS*, T_VAR_EVT_SRC const& src, unsigned int, QVariant const& value) {
          heard.append("ext " + src.join('|') + " " + value.toString());
        });
    m_int = VARSMANAGER_CallBackExtern_IntSendSet_Register(
        [this](CLASS_VARS*, T_VAR_EVT_SRC const& src, unsigned int, QVariant const& value) {
          heard.append("int " + src.join('|') + " " + value.toString());
        });
    m_extAll = VARSMANAGER_CallBackExtern_ExtSendSetAll_Register(
        [this](CLASS_VARS*, T_VAR_EVT_SRC const& src, QList<QVariant> const& values) {
          heard.append("extAll " + src.join('|') + " " + QString::number(values.size()));
        });
    m_intAll = VARSMANAGER_CallBackExtern_IntSendSetAll_Register(
        [this](CLASS_VARS*, T_VAR_EVT_SRC const& src, QList<QVariant> const& values) {
          heard.append("intAll " + src.join('|') + " " + QString::number(values.size()));
        });
  }
  ~CallbackRecorder()
  {
    // The lambdas capture this, so they must be unregistered before the recorder dies. Public
    // communication is a global switch, so it is turned back off here for the tests that follow.
    VARSMANAGER_CallBackExtern_ExtSendSet_Unregister(m_ext);
    VARSMANAGER_CallBackExtern_IntSendSet_Unregister(m_int);
    VARSMANAGER_CallBackExtern_ExtSendSetAll_Unregister(m_extAll);
    VARSMANAGER_CallBackExtern_IntSendSetAll_Unregister(m_intAll);
    VarsHelpers_EnablePublicComm(false);
  }
  QStringList heard;

private:
  // The keys returned by the four registrations, used by the destructor to unregister.
  unsigned int m_ext, m_int, m_extAll, m_intAll;
};

TEST(AccessHooks, ReadEchoRepeatsTheOriginOfATwoElementList)
{
  auto var = MakeWord(0x8);
  CallbackRecorder recorder;
  var->LinearGet({"EXTERN", "CAN_QUILLMAR"}, 0, QString());
  var->LinearGet({"EXTERN"}, 0, QString());
  var->LinearGet({"EXTERN", "A", "B"}, 0, QString());
  var->LinearGet({"DIESE EXTERN"}, 0, QString());
  var->LinearGet({"INIT"}, 0, QString());
  // Every read returns 5, and each EXTERN-class read echoes it on the external list. A two-element
  // list arrives with its second element repeated, while one- and three-element lists arrive
  // unchanged. The INIT read reaches no list.
  EXPECT_EQ(recorder.heard, (QStringList{"ext EXTERN|CAN_QUILLMAR|CAN_QUILLMAR 5", "ext EXTERN 5", "ext EXTERN|A|B 5",
                                         "ext DIESE EXTERN 5"}));
}

TEST(AccessHooks, RefusedExternalWriteEchoesTheStoredValue)
{
  auto var = MakeWord(0x0);
  CallbackRecorder recorder;
  var->LinearSet(SRC_EXTERN_REF, 9, 0, QString());
  var->LinearSet(SRC_INTERNAL_REF, 9, 0, QString());
  // With flags 0, the refused EXTERN write echoes the stored 5, and the refused INTERNAL write is
  // not heard at all.
  EXPECT_EQ(recorder.heard, QStringList{"ext EXTERN 5"});
}

TEST(AccessHooks, ChangesReachTheInternalListOnlyForPublicVariablesWhenSwitchedOn)
{
  auto publicVar = MakeWord(0x40 | 0x40000);
  CallbackRecorder recorder;
  publicVar->LinearSet(SRC_INTERNAL_REF, 9, 0, QString());
  VarsHelpers_EnablePublicComm(true);
  publicVar->LinearSet(SRC_INTERNAL_REF, 10, 0, QString());
  auto privateVar = MakeWord(0x40);
  privateVar->LinearSet(SRC_INTERNAL_REF, 11, 0, QString());
  // Before the switch is on, only the external list hears the write of 9. Once it is on, the write
  // of 10 to publicVar reaches both lists. The write of 11 to privateVar still reaches only the
  // external list.
  EXPECT_EQ(recorder.heard, (QStringList{"ext INTERNAL 9", "ext INTERNAL 10", "int INTERNAL 10", "ext INTERNAL 11"}));
}

// The internal-read list keeps what is registered, but no read of any source calls it.
TEST(HookCallbacks, InternalReadCallbacksAreStoredButNeverCalled)
{
  auto const token = std::make_shared<int>(0); // counts the stored copies of the callback
  QStringList heard;
  unsigned int const key = VARSMANAGER_CallBackExtern_IntSendGet_Register(
      [token, &heard](CLASS_VARS*, T_VAR_EVT_SRC const& src, unsigned int) { heard << src.join('|'); });
  // A count of 2 means the list stored exactly one copy of the lambda next to the local token.
  EXPECT_EQ(token.use_count(), 2);

  auto var = MakeWord(0xFFFFF);
  VarsHelpers_EnablePublicComm(true);
  // Every tag is tried alone and with "CAN_QUILLMAR", through all four read paths, with flags
  // 0xFFFFF and public communication on.
  QStringList const tags{"INIT",       "INTERNAL",       "MEM",    "EXTERN",  "DEBUG", "DIESE INTERN", "DIESE EXTERN",
                         "COM INTERN", "REQUEST INTERN", "IGNORE", "FACTORY", "FAV",   "RESET",        "KPL"};
  for (QString const& tag : tags) {
    for (QStringList const& src : {QStringList{tag}, QStringList{tag, "CAN_QUILLMAR"}}) {
      var->LinearGet(src, 0, QString());
      var->LinearGetValue(src, 0, QString());
      var->LinearGetAll(src, false, QString());
      var->LinearGetAll(src, true, QString());
    }
  }
  // This test has no CallbackRecorder to reset the global switch, so it does so itself.
  VarsHelpers_EnablePublicComm(false);
  EXPECT_EQ(heard, QStringList());

  VARSMANAGER_CallBackExtern_IntSendGet_Unregister(key);
  EXPECT_EQ(token.use_count(), 1); // the list let its copy go
}

TEST(AccessHooks, WholeArrayReadsGoToTheWholeArrayLists)
{
  auto var = MakeWord(0xFF);
  CallbackRecorder recorder;
  var->LinearGetAll(SRC_EXTERN_REF, false, QString());
  var->LinearGetAll(SRC_COM_INTERN_REF, false, QString());
  VarsHelpers_EnablePublicComm(true);
  var->LinearGetAll(SRC_COM_INTERN_REF, false, QString());
  var->LinearGetAll(SRC_COM_DIESE_INTERN_REF, false, QString());
  var->LinearGetAll(SRC_INTERNAL_REF, false, QString());
  // Each whole-array list hears a count of 1, because the word has one item. EXTERN reaches extAll
  // at once. COM INTERN reaches intAll only after the switch is on, as does DIESE INTERN. INTERNAL
  // reaches neither list.
  EXPECT_EQ(recorder.heard, (QStringList{"extAll EXTERN 1", "intAll COM INTERN 1", "intAll DIESE INTERN 1"}));
}

class TestMemInfo : public CLASS_ABSTRACT_VARSMEM_INFO
{
public:
  TestMemInfo() : CLASS_ABSTRACT_VARSMEM_INFO(false) {}
  // Only the presence of memory information matters here, so the JSON form is empty.
  QJsonObject ToJson() const override { return {}; }
};

TEST(AccessHooks, MemorisedVariableAsksToBeSavedAfterAChangeExceptFromMemory)
{
  TestMemInfo memInfo;
  auto var = MakeWord(0xFF, &memInfo);
  QSignalSpy saves(var.get(), &CLASS_VARS::SIGNAL_SaveVarRequest);
  var->LinearSet(SRC_INTERNAL_REF, 9, 0, QString());
  var->LinearSet(SRC_MEM_REF, 10, 0, QString());
  var->LinearSet(SRC_INIT_REF, 11, 0, QString());
  var->LinearSet(SRC_EXTERN_REF, 12, 0, QString());
  // Four stored changes produce exactly two save requests, and the first carries the variable's
  // own pointer.
  ASSERT_EQ(saves.count(), 2);
  EXPECT_EQ(saves.at(0).at(0).value<CLASS_VARS*>(), var.get());
}
} // namespace
