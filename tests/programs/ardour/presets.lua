-- ardour7-lua presets.lua DIR NAME
-- Opens the session and, for the first plug-in on the track "Tone", prints each preset named
-- here as Ardour's preset menu finds it ("preset LABEL URI", or "none"); then loads "Kick"
-- from that menu and prints the controls it sets ("control LABEL VALUE", as the host holds
-- them: 0 to 1).
local dir, name = arg[1], arg[2]
ARDOUR.config ():set_hide_dummy_backend (false)
AudioEngine:set_backend ("None (Dummy)", "", "")
Session = load_session (dir, name)
assert (Session, "the session did not open")
local proc = Session:route_by_name ("Tone"):nth_plugin (0)
assert (not proc:isnil (), "no plug-in on the track")
local strip = proc:to_insert ():plugin (0)

for _, label in ipairs ({ "Default", "Vocal - Gentle", "Kick", "Backing Vocals - Wide" }) do
  local record = strip:preset_by_label (label)
  print ("preset " .. label .. " " .. (record and record.uri or "none"))
end

assert (strip:load_preset (strip:preset_by_label ("Kick")), "Kick did not load")
sleep (1)
for i = 0, strip:parameter_count () - 1 do
  local label = strip:parameter_label (i)
  if label == "LF Gain" or label == "LF Bell" then
    print ("control " .. label .. " " .. ARDOUR.LuaAPI.get_processor_param (proc, i, false))
  end
end
close_session ()
