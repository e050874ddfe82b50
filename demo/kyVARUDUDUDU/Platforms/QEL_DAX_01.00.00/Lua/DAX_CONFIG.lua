-- The device side of the configuration transfer: each request variable hands its request
-- to the simulator, which answers in the xCFG_ status, progress and result variables.
function LuaInit() end

function LuaRequest(name, value, index)
  local request = tonumber(value) or 0
  if name == "xCFG_EXPORT_REQUEST" and request ~= 0 then
    simulator_ExportRequests(request)
  elseif name == "xCFG_IMPORT_EXTRACT" and request ~= 0 then
    -- The archive is the one xCFG_IMPORT_PATH names.
    simulator_ImportRequests("upload")
  elseif name == "xCFG_IMPORT_EXTRACT_CANCEL" and request ~= 0 then
    simulator_ImportRequests(0, 0)
  elseif name == "xCFG_IMPORT_LOAD_TO_DEVICE" and request ~= 0 then
    simulator_ImportRequests(request, 0, 0)
  end
end

function LuaClose() end
