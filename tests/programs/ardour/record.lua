-- ardour7-lua record.lua DIR NAME
-- A new 48 kHz session on the dummy backend with one stereo track, "Tone", holding three
-- seconds of the backend's 1 kHz tone (its first input) recorded on both channels; saved.
local dir, name = arg[1], arg[2]
ARDOUR.config ():set_hide_dummy_backend (false)
local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
backend:set_device_name ("Sine Wave 1K, 1/3 Oct")
Session = create_session (dir, name, 48000)
assert (Session, "the session was not created")

local track = Session:new_audio_track (2, 2, nil, 1, "Tone", -1, ARDOUR.TrackMode.Normal, true):front ()
track:input ():disconnect_all (nil)
track:input ():audio (0):connect ("system:capture_1")
track:input ():audio (1):connect ("system:capture_1")
track:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
Session:maybe_enable_record (false)
Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
sleep (3)
Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
sleep (1)
track:rec_enable_control ():set_value (0, PBD.GroupControlDisposition.NoGroup)
assert (track:playlist ():region_list ():size () == 1, "nothing was recorded")
Session:save_state ("", false, false, false, false, false)
close_session ()
