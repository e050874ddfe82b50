-- Storing a preset keeps the routing of every output in it. 0 stores nothing.

local OUTPUTS, PRESETS = 4, 16

function LuaInit() end

function LuaRequest(name, value)
  local preset = tonumber(value)
  if preset == nil or preset < 1 or preset > PRESETS then
    return
  end
  for output = 1, OUTPUTS do
    simulator_SetVarValue("PRESET_ROUTE", simulator_GetVarValue("ROUTE", output), preset, output)
  end
  simulator_KyTraceLuaLevel(0, "preset " .. preset .. " stored")
end

function LuaClose() end
