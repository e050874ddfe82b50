-- Recalling a preset takes the routing it holds onto every output. 0 recalls nothing.

local OUTPUTS, PRESETS = 4, 16

function LuaInit() end

function LuaRequest(name, value)
  local preset = tonumber(value)
  if preset == nil or preset < 1 or preset > PRESETS then
    return
  end
  for output = 1, OUTPUTS do
    simulator_SetVarValue("ROUTE", simulator_GetVarValue("PRESET_ROUTE", preset, output), output)
  end
  simulator_KyTraceLuaLevel(0, "preset " .. preset .. " recalled")
end

function LuaClose() end
