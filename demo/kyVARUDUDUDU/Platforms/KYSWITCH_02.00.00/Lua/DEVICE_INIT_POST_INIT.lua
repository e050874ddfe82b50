-- First start of a new session: factory labels and routing, the inputs the cards offer,
-- then the device declares itself ready so that the other scripts start.

local INPUTS, OUTPUTS = 8, 4

function LuaCreation()
  for input = 1, INPUTS do
    simulator_SetVarValue("INPUT_LABEL", "Input " .. input, input)
  end
  for output = 1, OUTPUTS do
    simulator_SetVarValue("OUTPUT_LABEL", "Output " .. output, output)
    simulator_SetVarValue("ROUTE", output, output)
  end
  -- One plug per input: the session describes the signal found on each.
  local plugs = {}
  for input = 1, INPUTS do
    plugs[input] = { 1 }
  end
  simulator_SetInputsAvailable(plugs)
  simulator_KyTraceLuaLevel(0, "factory set-up done")
end

function LuaInit()
  simulator_InitFinished()
end

function LuaRequest(name, value)
  if name == "xDEVICE_GLOBAL_STATE" and value == "255" then
    simulator_KyTraceLuaLevel(0, "device ready")
  end
end

function LuaClose() end
