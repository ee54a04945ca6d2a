# Shared by the benchmark scripts: builds the optimised binaries into build/
# (PLIX_BENCH_BUILD_DIR) and compares commands side by side with hyperfine.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${PLIX_BENCH_BUILD_DIR:-$root/build}"
"$root/scripts/setup"
if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPLIX_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" >/dev/null
plix="$build/plix"

# compare NAME REFERENCE CANDIDATE [HYPERFINE OPTIONS...]: runs both with
# hyperfine and prints "NAME: candidate/reference = RATIO" from the mean times.
compare() {
  local name="$1" reference="$2" candidate="$3" json
  shift 3
  json="$(mktemp)"
  hyperfine --warmup 5 --min-runs 20 "$@" --export-json "$json" -N "$reference" "$candidate" >&2 ||
    hyperfine --warmup 5 --min-runs 20 "$@" --export-json "$json" "$reference" "$candidate" >&2
  python3 - "$json" "$name" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
reference, candidate = results[0]["mean"], results[1]["mean"]
print(f"{sys.argv[2]}: {candidate * 1000:.2f} ms / {reference * 1000:.2f} ms = {candidate / reference:.2f}x")
PY
  rm -f "$json"
}
