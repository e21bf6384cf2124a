#!/usr/bin/env bash
# Renders the factory programs and the demo through ivorel-render, and compares
# two such folders sample for sample. A refactor or a speed change must leave
# every file's audio data bit-identical.
#
#   scripts/compare-renders.sh render BUILD_BIN OUT_DIR
#       every factory program (up to PROGRAMS, default 512) at notes 36, 60 and
#       84 at 44.1 kHz and note 60 at 48 kHz, 2 s each, plus the demo with
#       --tracks at both rates, as float WAV (JOBS renders at once, default 6)
#   scripts/compare-renders.sh compare REF_DIR NEW_DIR
#       compares the audio data (the "data" chunk) of every WAV in REF_DIR with
#       the file of the same name in NEW_DIR; the headers differ by their PEAK
#       chunk's time stamp. Prints "N of M differ" and exits 1 when N > 0.
#   scripts/compare-renders.sh BEFORE_BIN AFTER_BIN [WORK_DIR]
#       both of the above: renders both builds, compares, removes the renders
#       unless KEEP=1.
#
# Build the targets ivorel_installation and ivorel-render first. Run it once
# more with IVOREL_VOICE_KERNEL=sse2 exported when the change touches the engine.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"

render() {
  local bin out n p note
  bin="$(cd "$1" && pwd)"; out="$2"; mkdir -p "$out"
  local tool="$bin/ivorel-render" demo="${DEMO_MID:-$repo/tools/demo/demo.mid}"
  local jobs_max=${JOBS:-6} programs=${PROGRAMS:-512}
  one() { "$tool" --quiet --install "$bin" --format float "$@" >/dev/null 2>&1 || echo "FAILED: $*" >&2; }
  n=$("$tool" --install "$bin" --list-programs | wc -l)
  for ((p = 0; p < programs && p < n; p++)); do
    for note in 36 60 84; do
      one --program $p --note $note --length 2 "$out/p${p}_n${note}.wav" &
    done
    one --program $p --note 60 --length 2 --rate 48000 "$out/p${p}_n60_48k.wav" &
    while [ "$(jobs -rp | wc -l)" -ge "$jobs_max" ]; do wait -n; done
  done
  one --tracks "$demo" "$out/demo.wav" &
  one --tracks --rate 48000 "$demo" "$out/demo_48k.wav" &
  wait
  echo "rendered $(ls "$out" | wc -l) files into $out"
}

compare() {
  python3 - "$1" "$2" <<'PY'
import os, struct, sys

def data(path):
    b = open(path, 'rb').read()
    i = 12  # past RIFF, size, WAVE
    while i + 8 <= len(b):
        cid, size = b[i:i + 4], struct.unpack('<I', b[i + 4:i + 8])[0]
        if cid == b'data':
            return b[i + 8:i + 8 + size]
        i += 8 + size + (size & 1)
    return None

ref, new = sys.argv[1], sys.argv[2]
names = sorted(n for n in os.listdir(ref) if n.endswith('.wav'))
bad = 0
for n in names:
    p = os.path.join(new, n)
    if not os.path.exists(p):
        print('missing:', n)
        bad += 1
    elif data(os.path.join(ref, n)) != data(p):
        print('differs:', n)
        bad += 1
print(f'{bad} of {len(names)} differ')
sys.exit(1 if bad else 0)
PY
}

case "${1:-}" in
  render) [ $# -eq 3 ] || { echo "usage: $0 render BUILD_BIN OUT_DIR" >&2; exit 2; }; render "$2" "$3" ;;
  compare) [ $# -eq 3 ] || { echo "usage: $0 compare REF_DIR NEW_DIR" >&2; exit 2; }; compare "$2" "$3" ;;
  ""|-h|--help) sed -n '2,21p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
  *)
    [ $# -ge 2 ] || { echo "usage: $0 BEFORE_BIN AFTER_BIN [WORK_DIR]" >&2; exit 2; }
    work="${3:-$(mktemp -d)}"
    render "$1" "$work/before"
    render "$2" "$work/after"
    status=0
    compare "$work/before" "$work/after" || status=$?
    [ "${KEEP:-0}" = 1 ] || rm -rf "$work/before" "$work/after"
    exit $status ;;
esac
