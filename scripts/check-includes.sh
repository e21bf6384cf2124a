#!/usr/bin/env bash
# Checks that every #include "..." between our folders points down the
# layering, never up or sideways, as the layer table of docs/design.md states:
#
#   core/base/        nothing of ours (numeric helpers, parameter table,
#                     slice context, file and path helpers)
#   engine/ effects/ programs/          core/base/
#   core/instrument/  core/base/ engine/ effects/ programs/
#   core/session/     anything below (not core/plugin/, tools/ or tests/)
#   core/plugin/      anything below (not tools/ or tests/)
#   editor/           core/base/ effects/ resources/ platform/
#   resources/        core/base/ platform/gui/
#   platform/gui/ platform/vst/         only themselves
#   platform/*        platform/ core/base/
#   tools/render/ tools/play/ tools/host/ tools/soak/
#                     platform/vst/ tools/host/ core/base/ and the standard
#                     preset file format (programs/PresetFiles.h); they load
#                     the plug-in as a host does
#   tools/import/     core/base/ engine/ programs/ (the importer)
#   tools/content/    the same and tools/import/ (the factory content, whose
#                     recorded sets are imported)
#   tools/demo/       core/base/ engine/ programs/ tools/content/ (the demo
#                     piece takes its programs from the factory bank)
#
# Tests, benchmarks and fuzz targets may include anything they test, with
# one rule on top: the tests of a lower layer (tests/core/base/, engine/,
# effects/, programs/, platform/) reach nothing of the instrument, the
# plug-in or the window system, and the instrument's tests
# (tests/core/instrument/) nothing of the plug-in or the window system, also
# not through the helpers under tests/ they include: their executables link
# the smallest library. They spell our headers from the top folder
# (tests/support/TestHost.h). Last, no CMakeLists.txt globs its sources.
#
# Exits non-zero and lists the offending lines when a rule is broken.
set -euo pipefail
cd "$(dirname "$0")/.."

# The folders a file in `folder` may include from (prefixes of paths).
allowed_for() {
  case "$1" in
    core/base/*) echo "core/base/" ;;
    engine/*|effects/*|programs/*) echo "core/base/" ;;
    core/instrument/*) echo "core/base/ core/instrument/ engine/ effects/ programs/" ;;
    core/session/*) echo "core/base/ core/instrument/ engine/ effects/ programs/ editor/ resources/ platform/" ;;
    core/*) echo "core/ engine/ effects/ programs/ editor/ resources/ platform/" ;;
    editor/*) echo "core/base/ effects/ resources/ platform/" ;;
    resources/*) echo "core/base/ platform/gui/" ;;
    platform/gui/*) echo "platform/gui/" ;;
    platform/vst/*) echo "platform/vst/" ;;
    platform/*) echo "platform/ core/base/" ;;
    tools/import/*) echo "core/base/ engine/ programs/" ;;
    tools/content/*) echo "core/base/ engine/ programs/ tools/import/" ;;
    tools/demo/*) echo "core/base/ engine/ programs/ tools/content/" ;;
    tools/*) echo "platform/vst/ tools/host/ core/base/ programs/PresetFiles.h" ;;
    *) echo "ANY" ;;
  esac
}

# The folder of a file for the "own folder" rule: a file may always include
# from the folder it lives in (engine/X.cpp includes engine/Y.h).
own_folder() {
  case "$1" in
    core/base/*|core/instrument/*|core/session/*|core/plugin/*|platform/*/*|tools/*/*) echo "${1%/*}/" ;;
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

# The prefixes a test folder must not reach, directly or through tests/ headers.
forbidden_for_test() {
  case "$1" in
    tests/core/base/*|tests/engine/*|tests/effects/*|tests/programs/*|tests/platform/*)
      echo "core/instrument/ core/plugin/ editor/ resources/ platform/gui/ tests/core/plugin/ tests/editor/" ;;
    tests/core/instrument/*) echo "core/plugin/ editor/ resources/ platform/gui/ platform/vst/ tests/core/plugin/ tests/editor/" ;;
    *) echo "" ;;
  esac
}

# Every path a file includes, and through headers under tests/ what they
# include in turn (a bare "X.h" sits beside the file).
includes_of() {
  local file=$1 seen=$2 inc path
  while IFS= read -r inc; do
    [ -n "$inc" ] || continue
    case "$inc" in
      */*) path="$inc" ;;
      *) path="$(dirname "$file")/$inc" ;;
    esac
    echo "$path"
    case "$path" in
      tests/*)
        if [ -f "$path" ] && ! grep -qxF "$path" "$seen"; then
          echo "$path" >>"$seen"
          includes_of "$path" "$seen"
        fi ;;
    esac
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
}

seen=$(mktemp)
trap 'rm -f "$seen"' EXIT
while IFS= read -r file; do
  forbidden=$(forbidden_for_test "$file")
  [ -n "$forbidden" ] || continue
  : >"$seen"
  while IFS= read -r path; do
    for prefix in $forbidden; do
      case "$path" in "$prefix"*)
        echo "test reaches above its layer: $file -> $path" >&2
        bad=1 ;;
      esac
    done
  done < <(includes_of "$file" "$seen")
done < <(git ls-files 'tests/*.h' 'tests/*.cpp')

# One spelling for our headers in tests, benchmarks and fuzz targets: the
# path from the top folder (tests/support/TestHost.h), as everywhere else,
# never "support/..." or a bare name of a file beside.
while IFS= read -r file; do
  while IFS= read -r inc; do
    case "$inc" in
      support/*) bad_spelling=1 ;;
      */*) bad_spelling=0 ;;
      *) if [ -f "$(dirname "$file")/$inc" ]; then bad_spelling=1; else bad_spelling=0; fi ;;
    esac
    if [ $bad_spelling = 1 ]; then
      echo "include spelled from beside the file: $file -> $inc (write the path from the top folder)" >&2
      bad=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(git ls-files 'tests/*.h' 'tests/*.cpp' 'bench/*.h' 'bench/*.cpp' 'fuzz/*.h' 'fuzz/*.cpp')

# Each folder's CMakeLists.txt names its sources and subfolders: a glob would
# take in files from elsewhere and hide what a library holds.
while IFS= read -r cm; do
  if grep -nE '^[^#]*file\([[:space:]]*GLOB' "$cm" >&2; then
    echo "glob in $cm: list the files instead" >&2
    bad=1
  fi
done < <(git ls-files 'CMakeLists.txt' '*/CMakeLists.txt')

if [ $bad = 0 ]; then
  echo "includes follow the layering; CMake files list their sources"
fi
exit $bad
