-- Runs in Ardour's headless session tool (ardour7-lua). Plays the dummy backend's -18 dBFS
-- sine through a track that holds the plug-in and prints the track's peak level with the
-- plug-in deactivated, at its defaults and (VST3) with In at -24 dB and Colour at 0.
-- PX_FORMAT is VST3 or LV2, PX_SESSION a folder for the scratch session.
local format = os.getenv("PX_FORMAT")
local backend = AudioEngine:set_backend("None (Dummy)", "", "")
backend:set_device_name("Sine Wave")
AudioEngine:start(false)
assert(create_session(os.getenv("PX_SESSION"), "px", 48000), "no session")

local track = Session:new_audio_track(2, 2, nil, 1, "px", ARDOUR.PresentationInfo.max_order,
                                      ARDOUR.TrackMode.Normal, true):front()
track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)

local plugin = ARDOUR.LuaAPI.new_plugin(Session, "PX FET Comp", ARDOUR.PluginType[format], "")
assert(not plugin:isnil(), "plug-in not found")
track:add_processor_by_index(plugin, 0, nil, true)
local insert = plugin:to_insert():plugin(0)
print("found: " .. insert:name() .. " by " .. insert:maker())

local function level()
  ARDOUR.LuaAPI.usleep(300000)
  track:peak_meter():reset_max()
  ARDOUR.LuaAPI.usleep(500000)
  return track:peak_meter():meter_level(0, ARDOUR.MeterType.MeterPeak)
end

plugin:deactivate()
print(string.format("level deactivated: %.2f", level()))
plugin:activate()
print(string.format("level default: %.2f", level()))
if format == "VST3" then
  -- VST3 parameters travel normalised: In -24 dB is 0, Colour 0 % is 0.
  ARDOUR.LuaAPI.set_processor_param(plugin, 5, 0.0)
  ARDOUR.LuaAPI.set_processor_param(plugin, 3, 0.0)
  print(string.format("level in -24 colour 0: %.2f", level()))
end
print("done")
