#!/usr/bin/env bash
# Open-file time for 1 MB and 20 MB files; see bench/open-file.bench.ts.
# Usage: bench/open-file.sh [RUNS]   (default 7; needs a build)
set -euo pipefail
cd "$(dirname "$0")/.."
export QUILLARY_BUILD_DIR="${QUILLARY_BUILD_DIR:-$PWD/build}"
export BENCH_RUNS="${1:-7}"
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
  npx --no-install vitest run -c bench/open-file.config.ts
