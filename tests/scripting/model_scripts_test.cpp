#include "script_rig.h"
#include "test_support.h"

#include "model/external_variables_loader.h"
#include "model/model_variables_manager.h"
#include "support/trace_capture.h"
#include "vars/var_sources.h"

#include <gtest/gtest.h>

// A variable that names a script: the variable model calls the script through its
// interface, and a write from inside the script's own call only queues the next call.
TEST(ModelScripts, AVariableScriptReceivesItsCommandsInOrder)
{
  QString const device = QStringLiteral(VDD_FIXTURES_DIR "/scripting/device");
  TraceCapture capture;
  ScriptRig rig;
  CLASS_MODEL_VARIABLES_MANAGER model;
  CLASS_EXTERNAL_VARIABLES_LOADER loader(&model);
  QObject::connect(&loader, &CLASS_EXTERNAL_VARIABLES_LOADER::signal_RequestLuaVariableInstanceCreation, &rig,
                   [&](QString const& path, CLASS_VARS const* variable, QString const& typedefFolder) {
                     model.GetLuaVariablesAssociationContainer()->insert(variable, rig.Create(path, typedefFolder));
                   });
  ASSERT_TRUE(
      loader.InitXMLReader({device + "/GENERIC_VAR.json"}, {{"VOL", device + "/Lua/VOL.lua"}}, device + "/Lua"));
  ASSERT_EQ(rig.container.GetLuaFile().size(), 1);
  rig.container.GetLuaFile().first()->LuaFileInitialization(false);
  rig.onSetVarValue = [&](QString const& name, std::vector<unsigned int> const&, QVariant const& value) {
    model.CommandManager(name, {}, false, value, SRC_INTERNAL_REF, false);
  };

  model.CommandManager("VOL", {}, false, QStringLiteral("42"), SRC_EXTERN_REF, false);
  EXPECT_EQ(ScriptLog(capture.infos()), (QStringList{"request VOL=42 []", "corrected", "request VOL=43 []"}));
  EXPECT_EQ(rig.Calls("SetVarValue"), QStringList{"VOL;;43"});
  EXPECT_FALSE(rig.container.GetLuaFile().first()->GetRunning());

  // The model lets go of its scripts with its data.
  model.ClearAllData();
  rig.ClearSimulation();
  EXPECT_EQ(CLASS_LUA_FUNCTIONS::LastConstructed(), nullptr);
}
