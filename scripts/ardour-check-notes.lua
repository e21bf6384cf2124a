ardour {
	["type"]    = "dsp",
	name        = "Ivorel Check Notes",
	category    = "Utility",
	license     = "MIT",
	author      = "Ivorel",
	description = [[Plays a fixed phrase of MIDI notes while the transport rolls; check-in-ardour.sh records it onto the Ivorel track.]]
}

-- The phrase: { start in seconds, length in seconds, key, velocity }.
local phrase = {
	{ 0.25, 1.50, 60, 100 }, { 0.25, 1.50, 64, 100 }, { 0.25, 1.50, 67, 100 },
	{ 2.00, 0.40, 72, 110 }, { 2.50, 0.40, 71, 90 }, { 3.00, 0.40, 67, 90 }, { 3.50, 0.80, 48, 120 },
}
local events = {}

function dsp_ioconfig ()
	return { { midi_in = 1, midi_out = 1, audio_in = 0, audio_out = 0 } }
end

function dsp_init (rate)
	for _, n in ipairs (phrase) do
		events[#events + 1] = { math.floor (n[1] * rate), { 0x90, n[3], n[4] } }
		events[#events + 1] = { math.floor ((n[1] + n[2]) * rate), { 0x80, n[3], 0 } }
	end
	table.sort (events, function (a, b) return a[1] < b[1] end)
end

-- Passes incoming MIDI through and adds the phrase events that fall into this
-- cycle, placed by the transport position (in samples).
function dsp_run (_, _, n_samples)
	local cnt = 1
	for _, b in pairs (midiin) do
		midiout[cnt] = b
		cnt = cnt + 1
	end
	if not Session:transport_rolling () then return end
	local t0 = Session:transport_sample ()
	for _, e in ipairs (events) do
		if e[1] >= t0 and e[1] < t0 + n_samples then
			midiout[cnt] = { time = e[1] - t0 + 1, data = e[2] }
			cnt = cnt + 1
		end
	end
end
