-- Input tour: while TOUR_ENABLE is on, output 1 steps to the next input every
-- TOUR_DWELL seconds.

local INPUTS = 8
local waiting = false

local function Schedule()
  if not waiting then
    simulator_LaunchTimer("TOUR_TICK", simulator_GetVarValue("TOUR_DWELL") * 1000)
    waiting = true
  end
end

local function Enabled()
  return simulator_GetVarValue("TOUR_ENABLE") == 1
end

function LuaInit()
  if Enabled() then
    Schedule()
  end
end

function LuaRequest(name, value)
  if name == "TOUR_ENABLE" and value == "1" then
    Schedule()
  end
end

function LuaProcess()
  waiting = false
  if not Enabled() then
    return
  end
  local nextInput = simulator_GetVarValue("ROUTE", 1) % INPUTS + 1
  simulator_SetVarValue("ROUTE", nextInput, 1)
  simulator_KyTraceLuaLevel(0, "tour: output 1 shows input " .. nextInput)
  Schedule()
end

function LuaClose() end
