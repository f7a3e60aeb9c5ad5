-- ardour7-lua latency.lua DIR NAME
-- Opens the session, lets the engine run for a second and prints the latency of the first
-- plug-in on the track "Tone" as "latency N".
local dir, name = arg[1], arg[2]
ARDOUR.config ():set_hide_dummy_backend (false)
AudioEngine:set_backend ("None (Dummy)", "", "")
Session = load_session (dir, name)
assert (Session, "the session did not open")
sleep (1)
local strip = Session:route_by_name ("Tone"):nth_plugin (0)
assert (not strip:isnil (), "no plug-in on the track")
print ("latency " .. strip:signal_latency ())
close_session ()
