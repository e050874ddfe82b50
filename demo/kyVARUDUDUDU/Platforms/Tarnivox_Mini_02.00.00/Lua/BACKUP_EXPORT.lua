-- Writing a category mask to BKEXPORT exports a backup ("BKEXPORT1": the variable memory).
-- The archive lands in html/assets/FileBackups/Downloads; BKFILE names it.

function LuaInit() end

function LuaRequest(name, value)
  local mask = math.tointeger(tonumber(value))
  if mask == nil or mask == 0 then
    return
  end
  local made, archive = simulator_ExportRequests(mask)
  if made then
    simulator_SetVarValue("BACKUP_FILE", archive .. ".kyc")
    simulator_SetVarValue("BACKUP_STATUS", "exported")
  else
    simulator_SetVarValue("BACKUP_STATUS", "export failed")
  end
  simulator_KyTraceLuaLevel(0, "export of mask " .. mask .. (made and (": " .. archive) or " failed"))
end

function LuaClose() end
