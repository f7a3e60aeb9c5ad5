-- ardour7-lua insert.lua DIR NAME FORMAT
-- Opens the session and puts Tovrin Channel Strip, as FORMAT (VST3 or LV2), first on the
-- track "Tone"; saved.
local dir, name, format = arg[1], arg[2], arg[3]
ARDOUR.config ():set_hide_dummy_backend (false)
AudioEngine:set_backend ("None (Dummy)", "", "")
Session = load_session (dir, name)
assert (Session, "the session did not open")

local types = { VST3 = ARDOUR.PluginType.VST3, LV2 = ARDOUR.PluginType.LV2 }
local strip = ARDOUR.LuaAPI.new_plugin (Session, "Tovrin Channel Strip", types[format], "")
assert (not strip:isnil (), "Ardour does not find the " .. format)
assert (Session:route_by_name ("Tone"):add_processor_by_index (strip, 0, nil, true) == 0, "the strip was not added")
Session:save_state ("", false, false, false, false, false)
close_session ()
