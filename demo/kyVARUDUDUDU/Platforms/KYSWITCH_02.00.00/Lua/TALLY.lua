-- An input is on air while at least one output shows it.

local INPUTS, OUTPUTS = 8, 4

local function UpdateTallies()
  local onAir = {}
  for output = 1, OUTPUTS do
    onAir[simulator_GetVarValue("ROUTE", output)] = true
  end
  -- Unchanged tallies are filtered by the variable itself: only real changes are reported.
  for input = 1, INPUTS do
    simulator_SetVarValue("INPUT_TALLY", onAir[input] and 1 or 0, input)
  end
end

function LuaInit()
  UpdateTallies()
end

function LuaRequest()
  UpdateTallies()
end

function LuaClose() end
