-- Run by scripts/check-in-ardour.sh inside Ardour's headless Lua session
-- (ardourN-lua). It finds Ivorel among the Linux VST plug-ins, makes a
-- session on the dummy backend, records a short phrase onto a MIDI track
-- whose instrument is Ivorel and exports it four times:
--   default.wav   the phrase with the plug-in as loaded
--   edited.wav    after the host changed the filter cutoff
--   reloaded.wav  after saving the session and reopening it (second step)
--   program.wav   then with factory program 5 chosen from Ardour's list
--   midiprogram.wav  (LV2) after a MIDI program change sent to the plug-in,
--                    with Ardour's controls read back before and after
-- Lines starting with "INFO" and "CHECK" are read by the shell script; a
-- failed check raises an error, so "LUA-DONE" is only printed on success.
local dir = assert (os.getenv ("IVOREL_CHECK_DIR"), "IVOREL_CHECK_DIR not set")
-- "make" builds, records, exports and saves the session; "reopen" loads the
-- saved session in a new process and exports it again. (Reopening within the
-- same process can hang inside Ardour 7.3 while it tears down the process
-- graph threads of the second session.)
local step = os.getenv ("IVOREL_CHECK_STEP") or "make"
-- "vst" (the Linux VST 2 plug-in) or "lv2" (the LV2 bundle).
local lv2 = os.getenv ("IVOREL_CHECK_FORMAT") == "lv2"
local rate = 48000
local seconds = 5
-- Ardour numbers the controls: VST 2 by parameter index, LV2 by control port
-- (the ports start at Multisample, index 9).
local cutoff_index = lv2 and 6 or 15
local cutoff_value = 0.15
-- Written by check-in-ardour.sh: 32-bit float WAV, no dither, no normalising.
local wav_preset = "6f1f3c2e-8d4b-4c1a-9e57-2b7f5a9c1d03"

local function check (cond, what)
	if not cond then error ("CHECK FAILED: " .. what) end
	print ("CHECK ok " .. what)
end

local function first (list)
	for x in list:iter () do return x end
	return nil
end

local function ivorel_plugin (t)
	local proc = t:nth_plugin (0)
	if proc:isnil () then return nil, nil end
	return proc, proc:to_insert ():plugin (0)
end

local function export (session, name)
	local ex = session:simple_export ()
	ex:set_name (name)
	ex:set_folder (dir)
	ex:set_range (0, seconds * rate)
	check (ex:set_preset (wav_preset), "export preset " .. name)
	check (ex:check_outputs (), "export outputs " .. name)
	check (ex:run_export (), "exported " .. name)
end

-- Engine without an audio device.
local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
check (backend and not backend:isnil (), "dummy backend available")
check (AudioEngine:start (false) == 0, "engine started")

if step == "reopen" then
	local s = load_session (dir .. "/session", "ivorelcheck")
	check (s ~= nil, "session reopened")
	local track = s:route_by_name ("Ivorel"):to_track ()
	check (not track:isnil (), "Ivorel track after reopening")
	local proc, plugin = ivorel_plugin (track)
	check (plugin ~= nil and plugin:name () == "Ivorel", "Ivorel restored on the track")
	local cutoff = ARDOUR.LuaAPI.get_processor_param (proc, cutoff_index)
	print (string.format ("INFO after reopening cutoff=%s", cutoff))
	check (math.abs (cutoff - cutoff_value) < 1e-6, "cutoff restored")
	export (s, "reloaded")

	-- Factory programs as Ardour lists them (program names by index), and a
	-- program change made through Ardour's preset menu.
	local programs = {}
	for p in plugin:get_info ():get_presets (false):iter () do programs[#programs + 1] = p end
	print (string.format ("INFO programs=%d first=%s, %s last=%s", #programs,
		programs[1] and programs[1].label or "-", programs[2] and programs[2].label or "-",
		programs[#programs] and programs[#programs].label or "-"))
	if lv2 then
		check (#programs >= 256, "the factory programs listed as presets")
	else
		check (#programs == 1024, "1024 programs listed")
	end
	check (plugin:load_preset (programs[5]), "program 5 loaded")
	print (string.format ("INFO loaded program %s (%s)", plugin:last_preset ().label, plugin:last_preset ().uri))
	export (s, "program")

	if lv2 then
		-- A MIDI program change sent straight to the plug-in, no UI open:
		-- what Ardour's controls do (Ardour 7.3's Lua has no reading of the
		-- session's modified flag), and the export after it.
		local before = {}
		for j = 0, plugin:parameter_count () - 1 do before[j] = ARDOUR.LuaAPI.get_processor_param (proc, j) end
		local parser = ARDOUR.RawMidiParser ()
		for _, byte in ipairs ({ 0xC0, 16 }) do
			if parser:process_byte (byte) then
				proc:to_insert ():write_immediate_event (Evoral.EventType.MIDI_EVENT, parser:buffer_size (), parser:midi_buffer ())
			end
		end
		ARDOUR.LuaAPI.usleep (1500000)
		local moved = {}
		for j = 0, plugin:parameter_count () - 1 do
			local v = ARDOUR.LuaAPI.get_processor_param (proc, j)
			if v ~= before[j] then moved[#moved + 1] = string.format ("%s %s->%s", plugin:parameter_label (j), before[j], v) end
		end
		print (string.format ("INFO after a MIDI program change without a UI: %d of %d of Ardour's controls moved%s",
			#moved, plugin:parameter_count (), #moved > 0 and (": " .. table.concat (moved, ", ")) or ""))
		export (s, "midiprogram")
	end
	close_session ()
	print ("LUA-DONE")
	return
end

-- Discovery and classification.
local info
for p in ARDOUR.LuaAPI.list_plugins ():iter () do
	if p.name == "Ivorel" and (p.type == ARDOUR.PluginType.LV2) == lv2 then info = p end
end
check (info ~= nil, "Ivorel discovered")
print (string.format ("INFO plugin name=%s maker=%s type=%s category=%s unique_id=%s instrument=%s audio_in=%d audio_out=%d midi_in=%d path=%s",
	info.name, info.creator, ARDOUR.PluginType.name (info.type), info.category, info.unique_id,
	tostring (info:is_instrument ()), info.n_inputs:n_audio (), info.n_outputs:n_audio (), info.n_inputs:n_midi (), info.path))
if lv2 then
	check (info.type == ARDOUR.PluginType.LV2, "type is LV2")
else
	check (info.type == ARDOUR.PluginType.LXVST, "type is Linux VST")
end
check (info.creator == "Kalvo", "maker Kalvo")
check (info:is_instrument (), "classified as instrument")
check (info.n_inputs:n_audio () == 0 and info.n_outputs:n_audio () == 2, "0 audio inputs, 2 audio outputs")
check (info.n_inputs:n_midi () == 1, "1 MIDI input")

local s = create_session (dir .. "/session", "ivorelcheck", rate)
check (s ~= nil, "session created")

local midi1 = ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1)
local stereo = ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2)
local track = first (s:new_midi_track (midi1, stereo, false, info, nil, nil, 1, "Ivorel",
	ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false))
check (track ~= nil, "MIDI track with Ivorel added")

local proc, plugin = ivorel_plugin (track)
check (plugin ~= nil and plugin:name () == "Ivorel", "instrument on the track is Ivorel")
print (string.format ("INFO instance name=%s maker=%s parameters=%d unique_id=%s",
	plugin:name (), plugin:maker (), plugin:parameter_count (), plugin:unique_id ()))
if not lv2 then check (plugin:parameter_count () == 53, "53 parameters") end
local names = {}
for j = 0, plugin:parameter_count () - 1 do names[#names + 1] = plugin:parameter_label (j) end
print ("INFO parameter names: " .. table.concat (names, ", "))

-- A second MIDI track plays the phrase into the Ivorel track's input, which
-- records it as a MIDI region.
local notes = first (s:new_midi_track (midi1, midi1, false, ARDOUR.PluginInfo (), nil, nil, 1, "Notes",
	ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, false, false))
check (notes ~= nil, "note source track added")
local gen = ARDOUR.LuaAPI.new_luaproc (s, "Ivorel Check Notes")
check (not gen:isnil (), "note generator loaded")
check (notes:add_processor_by_index (gen, 0, nil, true) == 0, "note generator inserted")
notes:output ():disconnect_all (nil)
track:input ():disconnect_all (nil)
check (notes:output ():nth (0):connect (track:input ():nth (0):name ()) == 0, "note source connected to Ivorel input")

track:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
s:request_locate (0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (300000)
s:maybe_enable_record (false)
ARDOUR.LuaAPI.usleep (200000)
s:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep ((seconds + 0.3) * 1000000)
s:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (1000000)
track:rec_enable_control ():set_value (0, PBD.GroupControlDisposition.NoGroup)
s:disable_record (false, false)
notes:output ():disconnect_all (nil)
notes:set_active (false, nil)

local region = first (track:playlist ():region_list ())
check (region ~= nil, "MIDI region recorded")
local count = 0
for n in ARDOUR.LuaAPI.note_list (region:to_midiregion ():model ()):iter () do
	count = count + 1
	print (string.format ("INFO note key=%d velocity=%d start=%s length=%s", n:note (), n:velocity (), n:time ():str (), n:length ():str ()))
end
print (string.format ("INFO region name=%s start=%d length=%d notes=%d", region:name (), region:position ():samples (), region:length ():samples (), count))
check (count == 7, "7 notes in the region")

export (s, "default")
ARDOUR.LuaAPI.set_processor_param (proc, cutoff_index, cutoff_value)
print (string.format ("INFO cutoff set to %s, plug-in reports %s", cutoff_value, ARDOUR.LuaAPI.get_processor_param (proc, cutoff_index)))
export (s, "edited")

check (s:save_state ("", false, false, false, false, false) == 0, "session saved")
close_session ()
print ("LUA-DONE")
