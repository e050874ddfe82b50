-- The device is ready as soon as it starts: the other scripts may run.

function LuaCreation() end

function LuaInit()
  simulator_InitFinished()
end

function LuaRequest() end

function LuaClose() end
