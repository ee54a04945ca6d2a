#!/usr/bin/env bash
# Times `plix release bump` on a repository whose CHANGELOG.md holds 20,000
# lines written by another tool (linked level-2 and level-3 headings with
# dates, anchor lines) against the same bump on a repository whose
# CHANGELOG.md is empty: the merge of the new section must stay linear
# (target: at most 1.3x). Each run is undone before the next (reset, tag
# deleted); the two bumps are timed in turns, PLIX_BENCH_RUNS rounds
# (default 10) of three runs each, and the verdict takes the fastest run of
# each. Builds an optimised plix in build-bench/ (PLIX_BENCH_BUILD_DIR).
# Exits 1 when the ratio is over its limit. Not part of the tests.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
data="${PLIX_BENCH_DATA_DIR:-$root/bench/data}"
runs="${PLIX_BENCH_RUNS:-10}"
limit=1.3

source "$root/bench/build-bench.sh"

# repository DIR CHANGELOG_LINES: a release v1.0.0, a fix since, and a
# committed CHANGELOG.md of about that many lines (0: an empty file).
repository() {
  local dir=$1 lines=$2
  [[ -f "$dir/.done" ]] && return
  rm -rf "$dir" && mkdir -p "$dir"
  git -C "$dir" init -q -b main
  python3 - "$lines" >"$dir/CHANGELOG.md" <<'PY'
import sys
lines = int(sys.argv[1])
if lines:
    print("# Changelog\n\nAll notable changes to this project are documented in this file.\n")
written, minor = 4, 999
while written < lines:
    version, previous = f"0.{minor}.0", f"0.{minor - 1}.0"
    level = "##" if minor % 3 else "###"
    print(f'<a name="{version}"></a>')
    print(f"{level} [{version}](https://example.com/compare/v{previous}...v{version}) (2020-01-{minor % 28 + 1:02})\n")
    print("### Features\n")
    for entry in range(12):
        print(f"* **core:** entry {entry} of {version} ([a1b2c3d](https://example.com/commit/a1b2c3d{entry:033}))")
    print("\n### Bug Fixes\n")
    for entry in range(4):
        print(f"* fix {entry} of {version} ([e4f5a6b](https://example.com/commit/e4f5a6b{entry:033}))")
    print()
    written += 25
    minor -= 1
PY
  git -C "$dir" add CHANGELOG.md
  GIT_AUTHOR_DATE=2024-01-01T10:00:00Z GIT_COMMITTER_DATE=2024-01-01T10:00:00Z \
    git -C "$dir" -c user.name=bench -c user.email=bench@example.com commit -q -m "feat: first"
  git -C "$dir" tag v1.0.0
  GIT_AUTHOR_DATE=2024-02-01T10:00:00Z GIT_COMMITTER_DATE=2024-02-01T10:00:00Z \
    git -C "$dir" -c user.name=bench -c user.email=bench@example.com commit -q --allow-empty -m "fix: second"
  git -C "$dir" config user.name bench
  git -C "$dir" config user.email bench@example.com
  git -C "$dir" update-ref refs/bench/base HEAD
  touch "$dir/.done"
}

mkdir -p "$data"
large="$data/bump-changelog-20k" empty="$data/bump-changelog-empty"
repository "$large" 20000
repository "$empty" 0
echo "changelog: $(wc -l <"$large/CHANGELOG.md") lines, $(wc -c <"$large/CHANGELOG.md") bytes" >&2

# Every run starts from the unreleased state of both repositories.
undo="for d in '$large' '$empty'; do git -C \"\$d\" reset -q --hard refs/bench/base; \
git -C \"\$d\" tag -d v1.0.1 >/dev/null 2>&1 || true; done"
eval "$undo"
# A bump must work, and only add lines, before it is timed.
(cd "$large" && "$plix" release bump >/dev/null)
removed="$(git -C "$large" diff --numstat HEAD~1 HEAD -- CHANGELOG.md | cut -f2)"
if [[ "$removed" != 0 ]]; then
  echo "the bump removed $removed lines of the changelog" >&2
  exit 1
fi
eval "$undo"

json="$(mktemp)" rounds="$(mktemp)"
trap 'rm -f "$json" "$rounds"; eval "$undo"' EXIT
for ((round = 0; round < runs; round++)); do
  hyperfine --runs 3 --prepare "$undo" --export-json "$json" \
    "cd '$empty' && '$plix' release bump" "cd '$large' && '$plix' release bump" >/dev/null 2>&1
  jq -r '[.results[] | .min] | @tsv' "$json" >>"$rounds"
done
awk -v limit="$limit" '
  NR == 1 || $1 < empty { empty = $1 }
  NR == 1 || $2 < large { large = $2 }
  END {
    ratio = large / empty
    printf "bump, 20,000-line changelog in another form vs an empty one\n"
    printf "  fastest run    large %.1f ms  empty %.1f ms  ratio %.2f (limit %.1f)\n", large * 1000, empty * 1000, ratio, limit
    printf "  %s\n", ratio <= limit ? "ok" : "OVER LIMIT"
    exit ratio <= limit ? 0 : 1
  }' "$rounds"
