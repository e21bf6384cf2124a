#!/usr/bin/env bash
# Checks that every #include "..." between our folders points down the
# layering, never up or sideways:
#
#   core/base/        nothing of ours (numeric helpers, parameter table,
#                     slice context, file and path helpers)
#   engine/ effects/ programs/          core/base/
#   core/instrument/  core/base/ engine/ effects/ programs/
#   core/plugin/      anything below (not tools/ or tests/)
#   editor/           core/base/ effects/ resources/ platform/
#   resources/        core/base/ platform/gui/
#   platform/gui/ platform/vst/         only themselves
#   platform/*        platform/ core/base/
#   tools/render/ tools/play/ tools/host/ tools/soak/
#                     platform/vst/ tools/host/ core/base/ and the standard
#                     preset file format (programs/PresetFiles.h); they load
#                     the plug-in as a host does
#   tools/content/ tools/import/ tools/demo/   core/base/ engine/ programs/ and
#                     their own folder (they build the factory content)
#
# Tests, benchmarks and fuzz targets may include anything they test.
# Exits non-zero and lists the offending lines when a rule is broken.
set -euo pipefail
cd "$(dirname "$0")/.."

# The folders a file in `folder` may include from (prefixes of paths).
allowed_for() {
  case "$1" in
    core/base/*) echo "core/base/" ;;
    engine/*|effects/*|programs/*) echo "core/base/" ;;
    core/instrument/*) echo "core/base/ core/instrument/ engine/ effects/ programs/" ;;
    core/*) echo "core/ engine/ effects/ programs/ editor/ resources/ platform/" ;;
    editor/*) echo "core/base/ effects/ resources/ platform/" ;;
    resources/*) echo "core/base/ platform/gui/" ;;
    platform/gui/*) echo "platform/gui/" ;;
    platform/vst/*) echo "platform/vst/" ;;
    platform/*) echo "platform/ core/base/" ;;
    tools/content/*|tools/import/*|tools/demo/*) echo "core/base/ engine/ programs/ tools/content/ tools/import/" ;;
    tools/*) echo "platform/vst/ tools/host/ tools/render/ core/base/ programs/PresetFiles.h" ;;
    *) echo "ANY" ;;
  esac
}

# The folder of a file for the "own folder" rule: a file may always include
# from the folder it lives in (engine/X.cpp includes engine/Y.h).
own_folder() {
  case "$1" in
    core/base/*|core/instrument/*|core/plugin/*|platform/*/*|tools/*/*) echo "${1%/*}/" ;;
    core/*) echo "core/" ;;
    *) echo "${1%%/*}/" ;;
  esac
}

bad=0
while IFS= read -r file; do
  allowed=$(allowed_for "$file")
  [ "$allowed" = ANY ] && continue
  own=$(own_folder "$file")
  while IFS= read -r inc; do
    [ -n "$inc" ] || continue
    # Only paths into our own top folders are checked (not "Foo.h" beside).
    case "$inc" in
      core/*|engine/*|effects/*|programs/*|editor/*|resources/*|platform/*|tools/*|tests/*|bench/*|fuzz/*) ;;
      *) continue ;;
    esac
    ok=0
    case "$inc" in "$own"*) ok=1 ;; esac
    for prefix in $allowed; do
      case "$inc" in "$prefix"*) ok=1 ;; esac
    done
    if [ $ok = 0 ]; then
      echo "include against the layering: $file -> $inc" >&2
      bad=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(git ls-files '*.h' '*.cpp' '*.hpp' '*.c' '*.inc' | grep -E '^(core|engine|effects|programs|editor|resources|platform|tools)/')

if [ $bad = 0 ]; then
  echo "includes follow the layering"
fi
exit $bad
