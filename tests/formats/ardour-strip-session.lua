-- Runs in Ardour's headless session tool (ardour7-lua): makes the session the mixer-strip test
-- opens in Ardour's GUI. One track, "Drums", listening to its input, with the LV2 on it at In
-- +18 dB, so that a click on its input is compressed hard. PX_SESSION is the session's folder.
local backend = AudioEngine:set_backend("None (Dummy)", "", "")
AudioEngine:start(false)
for _ in ARDOUR.LuaAPI.list_plugins():iter() do end -- makes Ardour look at the installed plug-ins
assert(create_session(os.getenv("PX_SESSION"), "strip", 48000), "no session")
local noGroup = PBD.GroupControlDisposition.NoGroup
local track = Session:new_audio_track(2, 2, nil, 1, "Drums", ARDOUR.PresentationInfo.max_order,
                                      ARDOUR.TrackMode.Normal, false):front()
track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, noGroup)
local plugin = ARDOUR.LuaAPI.new_plugin(Session, "PX FET Comp", ARDOUR.PluginType.LV2, "")
assert(not plugin:isnil(), "plug-in not found")
track:add_processor_by_index(plugin, 0, nil, true)
-- In is the sixth parameter, port 16 (the parameters are the ports from 11 on).
local insert = track:nth_plugin(0):to_plugininsert():to_automatable()
for parameter in insert:all_automatable_params():iter() do
  if parameter:id() == 16 then insert:automation_control(parameter, false):set_value(18, noGroup) end
end
Session:save_state("", false, false, false, false, false)
close_session()
print("done")
