#!/usr/bin/env bash
# plix analyze on a 200,000-file tree (150,000 below node_modules), side by
# side with `find . -type f | wc -l` over the same tree. Target: plix takes at
# most the time of find. Not part of the tests.
#
#   bench/analyze.sh            # builds a release plix into build-release/ when missing
#   PLIX=/path/to/plix bench/analyze.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
data="${PLIX_BENCH_DATA:-$root/bench/data/analyze-tree}"
plix="${PLIX:-$root/build-release/plix}"

if [[ ! -x "$plix" ]]; then
  # g++ 12 gives false -Wrestrict alarms on std::string at -O3.
  cmake -S "$root" -B "$root/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPLIX_BUILD_TESTS=OFF \
    -DCMAKE_CXX_FLAGS=-Wno-restrict >/dev/null
  cmake --build "$root/build-release" --target plix -j2
fi
python3 "$root/bench/gen_analyze_tree.py" "$data"
echo "tree: $(cat "$data/.generated")" >&2

results="$(mktemp)"
trap 'rm -f "$results"' EXIT
cd "$data"
hyperfine --warmup 3 --runs 20 --export-json "$results" \
  -n "plix analyze" "$plix analyze >/dev/null 2>&1" \
  -n "find | wc -l" "find . -type f | wc -l"
python3 - "$results" <<'PY'
import json, sys
runs = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
ratio = runs["plix analyze"] / runs["find | wc -l"]
print(f"plix analyze / find: {ratio:.2f} (target: at most 1.00)")
PY
