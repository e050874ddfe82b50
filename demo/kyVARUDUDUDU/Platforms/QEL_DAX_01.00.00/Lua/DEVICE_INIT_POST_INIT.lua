-- First start of a new session: the device declares itself ready so that the other
-- scripts start.
function LuaCreation()
  simulator_KyTraceLuaLevel(0, "DAX 4K factory set-up done")
end

function LuaInit()
  simulator_InitFinished()
end

function LuaRequest(name, value)
end

function LuaClose() end
