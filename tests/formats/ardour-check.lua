-- Runs in Ardour's headless session tool (ardour7-lua). Lists the factory presets Ardour finds
-- for the plug-in, plays the dummy backend's -18 dBFS sine through a track that holds the
-- plug-in and prints the track's peak level with the plug-in deactivated, at its defaults and
-- (VST3) with In at -24 dB and Colour at 0, and (LV2) with the plug-in made from a preset.
-- PX_FORMAT is VST3 or LV2, PX_SESSION a folder for the scratch session, PX_PRESET a preset.
local format = os.getenv("PX_FORMAT")
local backend = AudioEngine:set_backend("None (Dummy)", "", "")
backend:set_device_name("Sine Wave")
AudioEngine:start(false)
assert(create_session(os.getenv("PX_SESSION"), "px", 48000), "no session")

for info in ARDOUR.LuaAPI.list_plugins():iter() do
  if info.name == "PX FET Comp" and info.type == ARDOUR.PluginType[format] then
    for preset in info:get_presets(false):iter() do print("preset: " .. preset.label) end
  end
end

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
else
  -- Headless, Ardour can apply only LV2 presets: a VST3 plug-in that reports new parameter
  -- values while its state is set waits for Ardour's user interface thread, which this tool
  -- does not run.
  track:remove_processor(plugin, nil, true)
  plugin = ARDOUR.LuaAPI.new_plugin(Session, "PX FET Comp", ARDOUR.PluginType[format], os.getenv("PX_PRESET"))
  track:add_processor_by_index(plugin, 0, nil, true)
  print("preset applied: " .. plugin:to_insert():plugin(0):last_preset().label)
  print(string.format("level preset: %.2f", level()))
end
print("done")
