-- Runs in Ardour's headless session tool (ardour7-lua) and plays a producer's workflows with the
-- plug-in in one format, on the dummy backend's -18 dBFS sine; it prints what it measured and
-- the test reads the figures. PX_FORMAT is VST3 or LV2, PX_SESSION a folder for the session.
--   1. Transport: stopping and starting again changes nothing and clicks nowhere.
--   2. Automation: a lane on In, played with the transport rolling, sets the level; a lane on
--      Attack sets the control.
--   3. Session: values set, saved, the session closed and reopened: the values come back.
--   4. Sidechain: a second track routed into the plug-in's sidechain ducks the main track.
--   5. Latency: two tracks record the sine, then play it from disk, one with the plug-in at Mix 0
--      and one with its polarity inverted: Ardour compensates the latency the plug-in reports,
--      so the two cancel on the master bus.
--   6. Saved work, with PX_FIXTURE (a copy of a fixture's folder) and nothing else: a session an
--      earlier release saved opens with its values and plays as they play set by hand.
-- With PX_STOP_AFTER_SAVE set, the script ends once step 3 has saved the session: that is how
-- the fixtures of step 6 are made (tests/formats/make-ardour-fixture.sh).
-- Parameters are Ardour's automation controls: the VST3's plug-in parameters (normalised) and
-- the LV2's control ports (plain values).
local format = os.getenv("PX_FORMAT")
local folder = os.getenv("PX_SESSION")
local backend = AudioEngine:set_backend("None (Dummy)", "", "")
backend:set_device_name("Sine Wave")
AudioEngine:start(false)
for _ in ARDOUR.LuaAPI.list_plugins():iter() do end -- makes Ardour look at the installed plug-ins

local noGroup = PBD.GroupControlDisposition.NoGroup
-- Inputs connected to the system's capture ports by Ardour, unless `ownInputs` (Ardour makes its
-- connections a moment later, on its own thread: a track given other inputs must not get them).
local function newTrack(name, ownInputs)
  local track = Session:new_audio_track(2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order,
                                        ARDOUR.TrackMode.Normal, not ownInputs):front()
  track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, noGroup)
  return track
end

-- A track given its own inputs takes the first two capture ports, as the fixtures' main track
-- does. The dummy backend gives each capture port a sine of its own random frequency, so tracks
-- whose levels are compared must listen to the same ports.
local function fromFirstCapturePorts(track)
  for i = 0, 1 do
    track:input():nth(i):disconnect_all()
    track:input():nth(i):connect("system:capture_" .. (i + 1))
  end
end

-- The plug-in's parameters by ID, in the host's order.
local ids = { "attack", "release", "ratio", "colour", "mix", "inGain", "outGain", "gainMatch",
              "bypass", "scFilter", "scListen", "delta" }
-- The VST3's parameters are numbered from 0; the LV2's are its ports from 11 on (after the audio,
-- atom, latency, free-wheeling and enable ports).
local firstParameter = format == "LV2" and 11 or 0
local function controls(track)
  local insert = track:nth_plugin(0):to_plugininsert():to_automatable()
  local found = {}
  for parameter in insert:all_automatable_params():iter() do
    local id = ids[parameter:id() - firstParameter + 1]
    if parameter:type() == ARDOUR.AutomationType.PluginAutomation and id then
      found[id] = insert:automation_control(parameter, false)
    end
  end
  return found
end

-- A value as the control takes it: VST3 normalised from the plain range given, LV2 plain.
local function value(plain, low, high)
  if format == "VST3" then return (plain - low) / (high - low) end
  return plain
end

-- The peak level of the track's left channel, once the compressor has settled: by default a
-- second and a half (three release times at the defaults); the one-second average of the
-- reduction, which lengthens the release, takes longer.
local function level(track, settleSeconds)
  ARDOUR.LuaAPI.usleep(math.floor((settleSeconds or 1.5) * 1000000))
  track:peak_meter():reset_max()
  ARDOUR.LuaAPI.usleep(500000)
  return track:peak_meter():meter_level(0, ARDOUR.MeterType.MeterPeak)
end

-- The values step 3 saves: every one away from its default; gain match, bypass and delta stay
-- off so that the level tells whether the plug-in itself got the values back.
local chosen = {
  attack = { 300, 20, 800 }, release = { 700, 50, 1100 }, ratio = { 2, 0, 4 }, colour = { 10, 0, 100 },
  mix = { 60, 0, 100 }, inGain = { 3, -24, 24 }, outGain = { -5, -24, 24 }, scFilter = { 400, 20, 1000 },
  scListen = { 1, 0, 1 },
}
local function addPlugin(track)
  local plugin = ARDOUR.LuaAPI.new_plugin(Session, "PX FET Comp", ARDOUR.PluginType[format], "")
  assert(not plugin:isnil(), "plug-in not found")
  track:add_processor_by_index(plugin, 0, nil, true)
  return plugin
end

-- The level of `track`, which holds the chosen values in a session just opened, printed as
-- "level LABEL", and beside it "level by hand": the same values set by hand on a new instance, on
-- a new track that hears the same sine and settles alongside. Levels taken in one session at one
-- time agree to a hundredth of a decibel; the level before a save and the level after the
-- reopening differ by up to 0.4 dB from run to run, with the same values. Returns the new track.
local function levelBesideByHand(track, label)
  local byHand = newTrack("by hand", true)
  fromFirstCapturePorts(byHand)
  addPlugin(byHand)
  local c = controls(byHand)
  for id, v in pairs(chosen) do c[id]:set_value(value(v[1], v[2], v[3]), noGroup) end
  print(string.format("level %s: %.2f", label, level(track, 5)))
  print(string.format("level by hand: %.2f", level(byHand, 0)))
  return byHand
end

-- 6. Alone in its own run (Ardour's session tool does not survive a third session in one run).
local fixture = os.getenv("PX_FIXTURE")
if fixture then
  assert(load_session(fixture, "px"), "fixture not opened")
  local saved = Session:route_by_name("main"):to_track()
  local shown = controls(saved)
  for _, id in ipairs(ids) do print(string.format("fixture %s: %.4f", id, shown[id]:get_value())) end
  levelBesideByHand(saved, "fixture")
  print("done")
  return
end

assert(create_session(folder, "px", 48000), "no session")
local main = newTrack("main")
local key = newTrack("key")
local plugin = addPlugin(main)
local c = controls(main)
for _, id in ipairs(ids) do assert(c[id], "no control for " .. id) end
print("controls: " .. #ids)
-- What Ardour's own controls show before anything is set: values, and of what kind each is.
for _, id in ipairs(ids) do
  local d = c[id]:desc()
  print(string.format("insert %s: %.4f toggled=%s enumeration=%s integer=%s", id, c[id]:get_value(),
                      tostring(d.toggled), tostring(d.enumeration), tostring(d.integer_step)))
end

-- 1. Transport stop and start, with the compressor working (In +6 dB: 4.5 dB of reduction).
Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
c.inGain:set_value(value(6, -24, 24), noGroup)
c.colour:set_value(value(0, 0, 100), noGroup)
print(string.format("level rolling: %.2f", level(main, 5)))
main:peak_meter():reset_max()
Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(400000)
Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(400000)
print(string.format("loudest across stop and start: %.2f", main:peak_meter():meter_level(0, ARDOUR.MeterType.MeterPeak)))
print(string.format("level started again: %.2f", level(main)))

-- 2. In -18 dB by hand and -6 dB on a lane, which wins while it plays; Attack on a lane too.
c.inGain:set_value(value(-18, -24, 24), noGroup)
print(string.format("level manual: %.2f", level(main)))
local lane = c.inGain:alist()
lane:add(Temporal.timepos_t(0), value(-6, -24, 24), false, true)
lane:add(Temporal.timepos_t(48000 * 3600), value(-6, -24, 24), false, true)
c.inGain:set_automation_state(ARDOUR.AutoState.Play)
-- And a lane on Attack, which the control follows while it plays.
local attackLane = c.attack:alist()
attackLane:add(Temporal.timepos_t(0), value(700, 20, 800), false, true)
attackLane:add(Temporal.timepos_t(48000 * 3600), value(700, 20, 800), false, true)
c.attack:set_automation_state(ARDOUR.AutoState.Play)
Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
print(string.format("level automated: %.2f", level(main)))
print(string.format("attack lane: %.4f", value(700, 20, 800)))
print(string.format("attack automated: %.4f", c.attack:get_value()))

c.inGain:set_automation_state(ARDOUR.AutoState.Off)
c.attack:set_automation_state(ARDOUR.AutoState.Off)
Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)

-- 3. Every value away from its default (`chosen`).
for id, v in pairs(chosen) do c[id]:set_value(value(v[1], v[2], v[3]), noGroup) end
for _, id in ipairs(ids) do print(string.format("saved %s: %.4f", id, c[id]:get_value())) end
-- Release 700 ms, which the program-dependent release stretches up to three times: five seconds
-- let the gain settle wherever it started from.
print(string.format("level saved: %.2f", level(main, 5)))
Session:save_state("", false, false, false, false, false)
close_session()
if os.getenv("PX_STOP_AFTER_SAVE") then
  print("done")
  return
end
assert(load_session(folder, "px"), "session not reopened")
main = Session:route_by_name("main"):to_track()
key = Session:route_by_name("key"):to_track()
plugin = main:nth_plugin(0)
c = controls(main)
for _, id in ipairs(ids) do print(string.format("reopened %s: %.4f", id, c[id]:get_value())) end
-- (The track set by hand is muted afterwards: the later steps measure the master bus.)
levelBesideByHand(main, "reopened"):mute_control():set_value(1, noGroup)

-- 4. A key track into the sidechain. In 0 dB puts the sine at the threshold; the key, 6 dB
-- louder, is 6 dB over it.
for _, id in ipairs(ids) do c[id]:set_value(c[id]:normal(), noGroup) end
c.inGain:set_value(value(0, -24, 24), noGroup)
c.colour:set_value(value(0, 0, 100), noGroup)
print(string.format("level unkeyed: %.2f", level(main)))
assert(main:add_sidechain(plugin), "no sidechain")
local sidechain = plugin:to_plugininsert():sidechain_input()
key:gain_control():set_value(ARDOUR.DSP.dB_to_coefficient(6), noGroup)
for i = 0, sidechain:n_ports():n_audio() - 1 do
  key:output():nth(i):connect(sidechain:nth(i):name())
end
print("sidechain ports: " .. sidechain:n_ports():n_audio())
print(string.format("level keyed: %.2f", level(main)))

-- 5. Recorded, then played from disk, where Ardour delays the other tracks by the plug-in's
-- latency (what comes in live is played as it comes).
Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
for _, route in ipairs({ main, key }) do route:mute_control():set_value(1, noGroup) end
local plugged, plain = newTrack("plugged", true), newTrack("plain", true)
for _, track in ipairs({ plugged, plain }) do
  fromFirstCapturePorts(track)
  track:rec_enable_control():set_value(1, noGroup)
end
Session:request_locate(0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(500000)
Session:maybe_enable_record(false)
Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(4000000)
Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(1500000)
Session:disable_record(false, false)
for _, track in ipairs({ plugged, plain }) do
  track:rec_enable_control():set_value(0, noGroup)
  track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorDisk, noGroup)
end
plain:phase_control():set_phase_invert(0, true)
plain:phase_control():set_phase_invert(1, true)
local master = Session:master_out():peak_meter()
-- The master's peak over the second second of the recording, played from its first second.
local function null()
  Session:request_locate(48000, false, ARDOUR.LocateTransportDisposition.MustRoll, ARDOUR.TransportRequestSource.TRS_UI)
  ARDOUR.LuaAPI.usleep(1200000)
  master:reset_max()
  ARDOUR.LuaAPI.usleep(800000)
  local peak = master:meter_level(0, ARDOUR.MeterType.MeterPeak)
  Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
  ARDOUR.LuaAPI.usleep(500000)
  return peak
end
print(string.format("null without the plug-in: %.2f", null()))
addPlugin(plugged)
local p = controls(plugged)
p.inGain:set_value(value(0, -24, 24), noGroup)
p.mix:set_value(value(0, 0, 100), noGroup)
-- An LV2 plug-in tells its latency through an output port, which Ardour reads once it has run.
print(string.format("null at Mix 0: %.2f", null()))
print("latency: " .. plugged:signal_latency())
-- What a sample's misalignment leaves of this sine: the plain track's recording a sample late.
local recording
for region in plain:playlist():region_list():iter() do recording = region end
local start = recording:position()
recording:set_position(Temporal.timepos_t(start:samples() + 1))
print(string.format("null a sample apart: %.2f", null()))
recording:set_position(start)
p.bypass:set_value(value(1, 0, 1), noGroup)
print(string.format("null bypassed: %.2f", null()))
print("done")
