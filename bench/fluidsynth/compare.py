#!/usr/bin/env python3
"""Side by side with FluidSynth on the same samples.

Imports one preset of the General MIDI SoundFont with ivorel-import into a
scratch installation, renders the same MIDI piece with ivorel-render and with
`fluidsynth -F` (reverb and chorus off), and prints the CPU time of each
renderer per sounding voice-sample and their ratio. Each render's CPU time is
taken less that of a one-note run (start-up and sample loading), and divided
by the voice-samples that renderer computes for the piece:
- FluidSynth: its own count of active voices, summed over its 64-frame blocks
  while the same piece plays through libfluidsynth (a stereo pair of the
  SoundFont is two voices there);
- Ivorel: from the zone table, each note's matching zones (each channel of
  a stereo pair is a voice of its own) from its note-on to the end of its
  release (the voice limit is raised so that no voice is stolen). A one-shot zone is counted
  until its release ends, as it stays in the voice table; the script says so
  when the preset has such zones.

With --idle it instead renders silence in-process with both (one plug-in
instance loaded with ctypes, effects off, and one libfluidsynth synthesizer,
each called with 0.1 s blocks) and prints the CPU time each takes per second
of audio: the minimum and the median of many short runs that alternate
between the two (other load on the machine only ever slows a run down).
--callgrind also counts the instructions each executes per second of audio
with valgrind, a figure the machine's load does not move.

usage: compare.py [--build DIR] [--soundfont SF2] [--preset BANK:PROGRAM] [--runs N]
                  [--idle [--seconds S] [--callgrind]]
"""
import argparse
import ctypes
import ctypes.util
import os
import re
import resource
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time


def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


def midi_file(events, path):
    """events: (tick, bytes) pairs; 480 ticks per quarter at 120 bpm."""
    body = b""
    last = 0
    for tick, data in sorted(events, key=lambda e: e[0]):
        body += vlq(tick - last) + bytes(data)
        last = tick
    body += vlq(0) + b"\xff\x2f\x00"
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480))
        f.write(b"MTrk" + struct.pack(">I", len(body)) + body)


def piece(program_change):
    """About 32 s: a chord progression in four voices with a melody on top."""
    events, notes = [], []
    if program_change is not None:
        events.append((0, [0xC0, program_change]))
    chords = [[48, 55, 60, 64], [45, 52, 57, 60], [41, 48, 53, 57], [43, 50, 55, 59]]
    melody = [72, 74, 76, 79, 77, 76, 74, 72]
    q = 480
    for bar in range(16):
        start = bar * 4 * q
        for key in chords[bar % 4]:
            notes.append((start, 4 * q - 40, key, 80))
        for i in range(8):
            notes.append((start + i * q // 2, q // 2 - 20, melody[(bar + i) % 8] + (12 if bar % 8 >= 4 else 0), 100))
    for start, length, key, vel in notes:
        events.append((start, [0x90, key, vel]))
        events.append((start + length, [0x80, key, 0]))
    events.append((16 * 4 * q + 2 * q, [0xB0, 123, 0]))
    return events, notes


def one_note(program_change):
    events = [] if program_change is None else [(0, [0xC0, program_change])]
    events += [(0, [0x90, 60, 100]), (240, [0x80, 60, 0]), (480, [0xB0, 123, 0])]
    return events


def cpu_of(cmd):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    r = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if r.returncode != 0:
        sys.exit("failed: %s\n%s" % (" ".join(cmd), r.stderr))
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def fluid_voice_samples(soundfont, midi):
    """Active voices summed over FluidSynth's 64-frame blocks while midi plays."""
    lib = ctypes.CDLL(ctypes.util.find_library("fluidsynth") or "libfluidsynth.so.3")
    lib.new_fluid_settings.restype = ctypes.c_void_p
    lib.new_fluid_synth.restype = ctypes.c_void_p
    lib.new_fluid_synth.argtypes = [ctypes.c_void_p]
    lib.new_fluid_player.restype = ctypes.c_void_p
    lib.new_fluid_player.argtypes = [ctypes.c_void_p]
    for f in ("fluid_settings_setint", "fluid_settings_setnum"):
        getattr(lib, f).argtypes = [ctypes.c_void_p, ctypes.c_char_p,
                                    ctypes.c_int if f.endswith("int") else ctypes.c_double]
    lib.fluid_synth_sfload.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    lib.fluid_player_add.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
    for f in ("fluid_player_play", "fluid_player_get_status", "delete_fluid_player"):
        getattr(lib, f).argtypes = [ctypes.c_void_p]
    lib.fluid_synth_get_active_voice_count.argtypes = [ctypes.c_void_p]
    lib.fluid_synth_write_float.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_void_p, ctypes.c_int,
                                            ctypes.c_int, ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
    for f in ("delete_fluid_synth", "delete_fluid_settings"):
        getattr(lib, f).argtypes = [ctypes.c_void_p]
    settings = lib.new_fluid_settings()
    lib.fluid_settings_setnum(settings, b"synth.sample-rate", 44100.0)
    lib.fluid_settings_setint(settings, b"synth.reverb.active", 0)
    lib.fluid_settings_setint(settings, b"synth.chorus.active", 0)
    synth = lib.new_fluid_synth(settings)
    if lib.fluid_synth_sfload(synth, soundfont.encode(), 1) < 0:
        sys.exit("fluidsynth cannot load " + soundfont)
    player = lib.new_fluid_player(synth)
    lib.fluid_player_add(player, midi.encode())
    lib.fluid_player_play(player)
    buf = (ctypes.c_float * 128)()
    total = 0
    playing = 1  # FLUID_PLAYER_PLAYING
    while lib.fluid_player_get_status(player) == playing or lib.fluid_synth_get_active_voice_count(synth) > 0:
        lib.fluid_synth_write_float(synth, 64, buf, 0, 2, buf, 1, 2)
        total += 64 * lib.fluid_synth_get_active_voice_count(synth)
    lib.delete_fluid_player(player)
    lib.delete_fluid_synth(synth)
    lib.delete_fluid_settings(settings)
    return total


BLOCK = 4410  # frames per call in the in-process idle figures: 0.1 s, so that Python's calls cost little


class FluidIdle:
    """One libfluidsynth synthesizer, the SoundFont loaded, rendering silence in-process."""

    def __init__(self, soundfont):
        lib = ctypes.CDLL(ctypes.util.find_library("fluidsynth") or "libfluidsynth.so.3")
        lib.new_fluid_settings.restype = ctypes.c_void_p
        lib.new_fluid_synth.restype = ctypes.c_void_p
        lib.new_fluid_synth.argtypes = [ctypes.c_void_p]
        lib.fluid_settings_setint.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        lib.fluid_settings_setnum.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_double]
        lib.fluid_synth_sfload.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        lib.fluid_synth_write_float.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_void_p, ctypes.c_int,
                                                ctypes.c_int, ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        lib.delete_fluid_synth.argtypes = [ctypes.c_void_p]
        lib.delete_fluid_settings.argtypes = [ctypes.c_void_p]
        self.lib = lib
        self.settings = lib.new_fluid_settings()
        lib.fluid_settings_setnum(self.settings, b"synth.sample-rate", 44100.0)
        lib.fluid_settings_setint(self.settings, b"synth.reverb.active", 0)
        lib.fluid_settings_setint(self.settings, b"synth.chorus.active", 0)
        self.synth = lib.new_fluid_synth(self.settings)
        lib.fluid_synth_sfload(self.synth, soundfont.encode(), 1)
        self.left, self.right = (ctypes.c_float * BLOCK)(), (ctypes.c_float * BLOCK)()
        self.render(1)

    def render(self, blocks):
        for _ in range(blocks):
            self.lib.fluid_synth_write_float(self.synth, BLOCK, self.left, 0, 1, self.right, 0, 1)

    def close(self):
        self.lib.delete_fluid_synth(self.synth)
        self.lib.delete_fluid_settings(self.settings)


HOST = ctypes.CFUNCTYPE(ctypes.c_ssize_t, ctypes.c_void_p, ctypes.c_int32, ctypes.c_int32, ctypes.c_ssize_t,
                        ctypes.c_void_p, ctypes.c_float)
DISPATCH = ctypes.CFUNCTYPE(ctypes.c_ssize_t, ctypes.c_void_p, ctypes.c_int32, ctypes.c_int32, ctypes.c_ssize_t,
                            ctypes.c_void_p, ctypes.c_float)
PROCESS = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int32)
SET_PARAM = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_int32, ctypes.c_float)


class Effect(ctypes.Structure):
    """The plug-in's effect record, as far as the figures need it (64-bit layout)."""
    _fields_ = [("magic", ctypes.c_int32), ("dispatcher", DISPATCH), ("process", PROCESS),
                ("setParameter", SET_PARAM), ("getParameter", ctypes.c_void_p), ("numPrograms", ctypes.c_int32),
                ("numParams", ctypes.c_int32), ("numInputs", ctypes.c_int32), ("numOutputs", ctypes.c_int32),
                ("flags", ctypes.c_int32), ("reserved1", ctypes.c_ssize_t), ("reserved2", ctypes.c_ssize_t),
                ("initialDelay", ctypes.c_int32), ("realQualities", ctypes.c_int32),
                ("offQualities", ctypes.c_int32), ("ioRatio", ctypes.c_float), ("object", ctypes.c_void_p),
                ("user", ctypes.c_void_p), ("uniqueID", ctypes.c_int32), ("version", ctypes.c_int32),
                ("processReplacing", PROCESS)]


class IvorelIdle:
    """One plug-in instance, its set loaded, rendering silence in-process with the values in off."""

    def __init__(self, plugin, install, off):
        os.environ["IVOREL_INSTALL_PATH"] = install

        def host(effect, opcode, index, value, ptr, opt):
            return {1: 2400, 16: 44100, 17: BLOCK}.get(opcode, 0)  # version, sample rate, block size

        self.callback = HOST(host)  # kept alive as long as the instance
        self.lib = ctypes.CDLL(plugin)
        self.lib.VSTPluginMain.restype = ctypes.POINTER(Effect)
        self.lib.VSTPluginMain.argtypes = [HOST]
        self.e = self.lib.VSTPluginMain(self.callback)
        self.fx = fx = self.e.contents
        fx.dispatcher(self.e, 0, 0, 0, None, 0.0)  # open
        fx.dispatcher(self.e, 10, 0, 0, None, 44100.0)  # sample rate
        fx.dispatcher(self.e, 11, 0, BLOCK, None, 0.0)  # block size
        fx.dispatcher(self.e, 12, 0, 1, None, 0.0)  # resume
        name = ctypes.create_string_buffer(64)
        for i in range(fx.numParams):
            fx.dispatcher(self.e, 8, i, 0, name, 0.0)  # parameter name
            if name.value.decode() in off:
                fx.setParameter(self.e, i, off[name.value.decode()])
        self.left, self.right = (ctypes.c_float * BLOCK)(), (ctypes.c_float * BLOCK)()
        self.outs = (ctypes.c_void_p * 2)(ctypes.addressof(self.left), ctypes.addressof(self.right))
        self.render(3)  # the set loads

    def render(self, blocks):
        for _ in range(blocks):
            self.fx.processReplacing(self.e, None, self.outs, BLOCK)

    def close(self):
        self.fx.dispatcher(self.e, 12, 0, 0, None, 0.0)  # suspend
        self.fx.dispatcher(self.e, 1, 0, 0, None, 0.0)  # close


IDLE_OFF = {"EffMix": 0.0, "EnsMix": 0.0, "DelMix1": 0.0, "DelMix2": 0.0}


def idle_synth(name, plugin, install, soundfont):
    return IvorelIdle(plugin, install, IDLE_OFF) if name == "ivorel" else FluidIdle(soundfont)


def idle_times(plugin, install, soundfont, runs, seconds):
    """CPU microseconds per second of audio of each synthesizer over `runs` runs of `seconds` of silence.

    Both stay loaded, and the runs alternate between them (each first in every
    other pair), so a slower stretch of the machine falls on both alike.
    """
    synths = {n: idle_synth(n, plugin, install, soundfont) for n in ("ivorel", "fluid")}
    blocks = max(1, int(round(seconds * 44100 / BLOCK)))
    per = {"ivorel": [], "fluid": []}
    for r in range(runs):
        for name in (("ivorel", "fluid") if r % 2 == 0 else ("fluid", "ivorel")):
            t0 = time.process_time()
            synths[name].render(blocks)
            per[name].append((time.process_time() - t0) / (blocks * BLOCK / 44100.0) * 1e6)
    for s in synths.values():
        s.close()
    return per


def idle_instructions(name, install, args):
    """Instructions per second of audio of one synthesizer rendering silence, counted by callgrind.

    The script runs itself under valgrind twice, rendering 10 s and 40 s, and
    takes the difference, so start-up, loading and the interpreter drop out.
    Valgrind counts each repetition of a string instruction (rep stos, rep
    movs: memset, memcpy of larger blocks) as one instruction.
    """
    counts = []
    for seconds in (10, 40):
        cmd = ["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", sys.executable,
               os.path.abspath(__file__), "--build", args.build, "--soundfont", args.soundfont,
               "--idle-child", name, "--install", install, "--seconds", str(seconds)]
        # One thread (libfluidsynth's OpenMP runtime would otherwise count its
        # waiting) and a fixed hash seed, so that two runs count alike.
        env = dict(os.environ, OMP_NUM_THREADS="1", OMP_WAIT_POLICY="passive", PYTHONHASHSEED="0")
        r = subprocess.run(cmd, capture_output=True, text=True, env=env)
        m = re.search(r"refs:\s+([\d,]+)", r.stderr)
        if r.returncode != 0 or not m:
            sys.exit("callgrind run failed: %s\n%s" % (" ".join(cmd), r.stderr[-2000:]))
        counts.append(int(m.group(1).replace(",", "")))
    return (counts[1] - counts[0]) / 30.0


def release_seconds(release):
    """The release time of Ivorel's Release value: max(33 * SignedCurve(x), 0.05)."""
    i = int(4095 * release)
    curve = round((4096 ** (i / 4096) - 1) / 4096, 6)
    return max(33 * curve, 0.05)


def zones(import_tool, soundfont, preset):
    out = subprocess.run([import_tool, "--list", "--preset", preset, soundfont], capture_output=True, text=True,
                         check=True).stdout
    z = []
    for line in out.splitlines():
        m = re.match(r"keys\s+(\d+)-(\d+)\s+velocities\s+(\d+)-(\d+)", line)
        if m:
            z.append(tuple(int(v) for v in m.groups()) + (2 if "stereo pair" in line else 1, "looped" in line))
    return z


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=os.path.join(here, "..", "..", "build"))
    ap.add_argument("--soundfont", default="/usr/share/sounds/sf2/FluidR3_GM.sf2")
    ap.add_argument("--preset", default="0:0")
    ap.add_argument("--runs", type=int, help="runs of each measurement (default 5; 31 with --idle)")
    ap.add_argument("--idle", action="store_true", help="compare the cost of silence instead")
    ap.add_argument("--seconds", type=float, default=20.0, help="seconds of silence per idle run (default 20)")
    ap.add_argument("--callgrind", action="store_true",
                    help="with --idle: also count the instructions of each with valgrind's callgrind")
    ap.add_argument("--idle-child", choices=("ivorel", "fluid"), help=argparse.SUPPRESS)
    ap.add_argument("--install", help=argparse.SUPPRESS)
    a = ap.parse_args()
    if a.runs is None:
        a.runs = 31 if a.idle else 5
    if a.idle_child:  # one synthesizer for --callgrind, in a process of its own
        bin_dir = os.path.abspath(os.path.join(a.build, "bin"))
        synth = idle_synth(a.idle_child, os.path.join(bin_dir, "Ivorel.so"), a.install, a.soundfont)
        synth.render(int(round(a.seconds * 44100 / BLOCK)))
        synth.close()
        return
    bin_dir = os.path.abspath(os.path.join(a.build, "bin"))
    render, importer, plugin = (os.path.join(bin_dir, n) for n in ("ivorel-render", "ivorel-import", "Ivorel.so"))
    fluid = shutil.which("fluidsynth")
    for path in (render, importer, plugin, a.soundfont):
        if not os.path.exists(path):
            sys.exit("missing " + path)
    if not fluid:
        sys.exit("fluidsynth is not installed (Debian package fluidsynth)")
    bank, program = (int(v) for v in a.preset.split(":"))

    work = tempfile.mkdtemp(prefix="ivorel-vs-fluidsynth-")
    try:
        install = os.path.join(work, "install")
        os.mkdir(install)
        # Program 0 of the base bank plays set 0: the imported preset.
        shutil.copy(os.path.join(bin_dir, "IvorelSoundpack0.bnk"), install)
        with open(os.path.join(install, "MaxVoices.txt"), "w") as f:
            f.write("1024")  # no voice is stolen
        r = subprocess.run([importer, "--install", install, "--name", "Compared", "--preset", a.preset, a.soundfont],
                           capture_output=True, text=True)
        if r.returncode != 0:
            sys.exit(r.stderr)
        events, notes = piece(None)
        midi_file(events, os.path.join(work, "ivorel.mid"))
        midi_file(piece(program)[0], os.path.join(work, "fluid.mid"))
        midi_file(one_note(None), os.path.join(work, "ivorel1.mid"))
        midi_file(one_note(program), os.path.join(work, "fluid1.mid"))

        # A neutral voice: filter open, no effect, delay or modulation; the
        # release close to FluidSynth's.
        release = 0.45
        neutral = ["--set", "Cutoff=1", "--set", "Reso=0", "--set", "fAmount=0", "--set", "Attack=0",
                   "--set", "Sustain=1", "--set", "Release=%g" % release, "--set", "EffMix=0", "--set", "EnsMix=0",
                   "--set", "DelMix1=0", "--set", "DelMix2=0", "--set", "LfoDepth=0"]

        def ivorel(mid):
            return [render, "--plugin", plugin, "--install", install, "--quiet", "--format", "float", "--tail", "2",
                    "--program", "0"] + neutral + [os.path.join(work, mid), os.path.join(work, "ivorel.wav")]

        def fluidsynth(mid):
            cmd = [fluid, "-ni", "-q", "-R", "0", "-C", "0", "-r", "44100", "-O", "float", "-F",
                   os.path.join(work, "fluid.wav")]
            if bank:
                cmd += ["-o", "synth.midi-bank-select=gm"]
            return cmd + [a.soundfont, os.path.join(work, mid)]

        if bank:
            sys.exit("only bank 0 presets can be chosen by the piece's program change")
        if a.idle:
            # In-process: one instance against one synthesizer, each called
            # with 0.1 s blocks of silence (no file is written).
            per = idle_times(plugin, install, a.soundfont, a.runs, a.seconds)
            print("idle, %d runs of %g s each, alternating:" % (a.runs, a.seconds))
            for name in ("ivorel", "fluid"):
                print("%-10s idle: %.1f us min, %.1f us median of CPU per second of audio" %
                      (name, min(per[name]), statistics.median(per[name])))
            print("idle CPU, ivorel / fluidsynth: %.2f (min over min), %.2f (median over median)" %
                  (min(per["ivorel"]) / min(per["fluid"]), statistics.median(per["ivorel"]) / statistics.median(per["fluid"])))
            if a.callgrind:
                if not shutil.which("valgrind"):
                    sys.exit("valgrind is not installed (Debian package valgrind)")
                counts = {n: idle_instructions(n, install, a) for n in ("ivorel", "fluid")}
                for name in ("ivorel", "fluid"):
                    print("%-10s idle: %.0f instructions per second of audio (callgrind)" % (name, counts[name]))
                print("idle instructions, ivorel / fluidsynth: %.2f" % (counts["ivorel"] / counts["fluid"]))
            return

        z = zones(importer, a.soundfont, a.preset)
        tail = release_seconds(release)
        ivorel_samples = 0
        one_shots = False
        for start, length, key, vel in notes:
            for lo, hi, vlo, vhi, _, looped in z:
                if lo <= key <= hi and vlo <= vel <= vhi:
                    ivorel_samples += round((length / 960.0 + tail) * 44100)
                    one_shots = one_shots or not looped
        if one_shots:
            print("note: the preset has one-shot zones, counted until their release ends")
        voices = {"ivorel": ivorel_samples, "fluid": fluid_voice_samples(a.soundfont, os.path.join(work, "fluid.mid"))}
        results = {}
        for name, full, single in (("ivorel", ivorel("ivorel.mid"), ivorel("ivorel1.mid")),
                                   ("fluid", fluidsynth("fluid.mid"), fluidsynth("fluid1.mid"))):
            cpu_of(full)  # warm the file cache
            nets = []
            for _ in range(a.runs):
                nets.append(cpu_of(full) - cpu_of(single))
            results[name] = nets
        print("preset %s, %d notes; sounding voice-samples: ivorel %d, fluidsynth %d" %
              (a.preset, len(notes), voices["ivorel"], voices["fluid"]))
        per = {}
        for name in ("ivorel", "fluid"):
            nets = results[name]
            per[name] = [n / voices[name] * 1e9 for n in nets]
            print("%-10s net CPU %.3f s min, %.3f s median; %.2f ns min, %.2f ns median per voice-sample" %
                  (name, min(nets), statistics.median(nets), min(per[name]), statistics.median(per[name])))
        print("CPU time per sounding voice-sample, ivorel / fluidsynth: %.2f (min over min), %.2f (median over median)"
              % (min(per["ivorel"]) / min(per["fluid"]), statistics.median(per["ivorel"]) / statistics.median(per["fluid"])))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
