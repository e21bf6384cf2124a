#!/usr/bin/env python3
"""Side by side with FluidSynth on the same samples.

Imports one preset of the General MIDI SoundFont with ivorel-import into a
scratch installation, renders the same MIDI piece with ivorel-render and with
`fluidsynth -F` (reverb and chorus off), and prints the CPU time of each
renderer per sounding voice and their ratio. Each render's CPU time is taken
less that of a one-note run (start-up and sample loading), and divided by the
voices the piece starts in that renderer (each channel of a stereo pair of
the SoundFont is a voice in both; an ordinary set mixes a pair into one).

usage: compare.py [--build DIR] [--soundfont SF2] [--preset BANK:PROGRAM] [--runs N]
"""
import argparse
import os
import re
import resource
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile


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


def zones(import_tool, soundfont, preset):
    out = subprocess.run([import_tool, "--list", "--preset", preset, soundfont], capture_output=True, text=True,
                         check=True).stdout
    z = []
    for line in out.splitlines():
        m = re.match(r"keys\s+(\d+)-(\d+)\s+velocities\s+(\d+)-(\d+)", line)
        if m:
            z.append(tuple(int(v) for v in m.groups()) + (2 if "stereo pair" in line else 1,))
    return z


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=os.path.join(here, "..", "..", "build"))
    ap.add_argument("--soundfont", default="/usr/share/sounds/sf2/FluidR3_GM.sf2")
    ap.add_argument("--preset", default="0:0")
    ap.add_argument("--runs", type=int, default=5)
    a = ap.parse_args()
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
        neutral = ["--set", "Cutoff=1", "--set", "Reso=0", "--set", "fAmount=0", "--set", "Attack=0",
                   "--set", "Sustain=1", "--set", "Release=0.45", "--set", "EffMix=0", "--set", "EnsMix=0",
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
        z = zones(importer, a.soundfont, a.preset)
        voices = {"ivorel": 0, "fluid": 0}
        for _, _, key, vel in notes:
            for lo, hi, vlo, vhi, n in z:
                if lo <= key <= hi and vlo <= vel <= vhi:
                    voices["ivorel"] += 1
                    voices["fluid"] += n
        results = {}
        for name, full, single in (("ivorel", ivorel("ivorel.mid"), ivorel("ivorel1.mid")),
                                   ("fluid", fluidsynth("fluid.mid"), fluidsynth("fluid1.mid"))):
            cpu_of(full)  # warm the file cache
            nets = []
            for _ in range(a.runs):
                nets.append(cpu_of(full) - cpu_of(single))
            results[name] = nets
        print("preset %s, %d notes; voices started: ivorel %d, fluidsynth %d" %
              (a.preset, len(notes), voices["ivorel"], voices["fluid"]))
        per = {}
        for name in ("ivorel", "fluid"):
            nets = results[name]
            per[name] = [n / voices[name] * 1000 for n in nets]
            print("%-10s net CPU %.3f s min, %.3f s median; %.3f ms min, %.3f ms median per voice" %
                  (name, min(nets), statistics.median(nets), min(per[name]), statistics.median(per[name])))
        print("CPU time per sounding voice, ivorel / fluidsynth: %.2f (min over min), %.2f (median over median)" %
              (min(per["ivorel"]) / min(per["fluid"]), statistics.median(per["ivorel"]) / statistics.median(per["fluid"])))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
