#!/usr/bin/env bash
# Start-up time: from launch to the page having loaded, over several cold
# starts of the real app on a virtual display. Prints each run and the median.
# Usage: bench/startup.sh [RUNS]   (default 7; needs a build)
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-7}"
binary="${QUILLARY_BUILD_DIR:-$PWD/build}/quillary"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

times=()
for i in $(seq "$runs"); do
  home="$work/home-$i"
  mkdir -p "$home"
  log="$work/run-$i.log"
  HOME="$home" QUILLARY_STARTUP_TRACE=1 NO_AT_BRIDGE=1 timeout 30 \
    xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- \
    sh -c "\"$binary\" 2>&1 | while IFS= read -r line; do
             case \"\$line\" in *'page loaded'*) echo \"\$line\"; pkill -TERM -x -f \"$binary\"; break;; esac
           done" >"$log" 2>&1 || true
  ms=$(grep -o 'page loaded [0-9.]* ms' "$log" | grep -o '[0-9.]*' | head -1)
  if [ -z "$ms" ]; then
    echo "run $i: no page-loaded line" >&2
    cat "$log" >&2
    exit 1
  fi
  echo "run $i: ${ms} ms"
  times+=("$ms")
done
printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {printf "median of %d runs: %s ms\n", NR, a[int((NR+1)/2)]}'
