-- Writing an archive's file name to BKIMPORT (BKIMPORT1,"<name>") imports it from
-- html/assets/FileBackups/Uploads: every category, every filter. A successful import
-- restarts the device (the simulation stops; start the session again).

function LuaInit() end

function LuaRequest(name, value)
  if value == nil or value == "" then
    return
  end
  local status, info = simulator_ImportRequests(value)
  if status ~= 0 then
    simulator_SetVarValue("BACKUP_STATUS", "refused: " .. info)
    simulator_KyTraceLuaLevel(0, "import of " .. value .. " refused: " .. info)
    return
  end
  simulator_SetVarValue("BACKUP_STATUS", "applied " .. info)
  simulator_ImportRequests(127, 7, 255)
  simulator_KyTraceLuaLevel(0, "import of " .. value .. " applied (" .. info .. ")")
end

function LuaClose() end
