#!/usr/bin/env bash
# Times the release commands side by side with `git log --format=%H%x00%B`
# over the same commits, and measures their peak memory, on generated
# repositories (kept in bench/data/ between runs); the limits apply to the
# fastest of PLIX_BENCH_RUNS runs (default 10) of each command, the runs of
# the two taken in turns:
#   changelog --all over 50,000 commits and 500 tags    (at most 1.1x, 100 MB)
#   version with the newest tag 5,000 commits back      (at most 1.3x)
#   changelog --all over 30,000 commits and 10,000 tags (at most 1.5x, 200 MB)
#   changelog --all over 27,000 commits with long messages and 12,000 tags,
#     a release every two or three commits              (at most 1.5x, and
#     at most 1.5x git log's peak memory)
#   changelog --all --path src over 50,000 commits and 500 tags, against
#     git log --format=%H -- src                        (at most 1.5x)
# and on histories with tags off the main line (gen_branches.py): 27,000
# commits with a tag every second commit and 190 one-commit side branches
# carrying patch tags; 19,000 commits with merge commits and 1,200 tags, 800
# of them on 40 maintenance branches. On each:
#   changelog --all                                     (at most 1.5x, 1.5x peak)
#   changelog --all --format json                       (at most 2x, 1.5x peak)
#   changelog --all --history ancestry                  (at most 1.2x, 1.5x peak,
#     against git log of HEAD and every tag: the commits it reads)
#   version                                             (at most 1.3x, against
#     git log since the newest tag)
# Builds an optimised plix in build-bench/ (PLIX_BENCH_BUILD_DIR). Exits 1
# when a figure is over its limit. Not part of the tests. PLIX_BENCH_ONLY, an
# extended regular expression, runs only the scenarios whose names match it
# (and generates only their histories): PLIX_BENCH_ONLY=ancestry runs the two
# ancestry scenarios.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
data="${PLIX_BENCH_DATA_DIR:-$root/bench/data}"
runs="${PLIX_BENCH_RUNS:-10}"

source "$root/bench/build-bench.sh"

mkdir -p "$data"
# generate REPOSITORY: makes the history a scenario reads, once.
generate() {
  case "${1##*/}" in
    changelog-50k) "$root/bench/gen-repo.sh" "$1" 50000 500 0 ;;
    version-50k) "$root/bench/gen-repo.sh" "$1" 50000 500 5000 ;;
    tags-30k) "$root/bench/gen-repo.sh" "$1" 30000 10000 0 ;;
    releases-27k) "$root/bench/gen-repo.sh" "$1" 27000 12000 0 1 ;;
    side-tags-27k) "$root/bench/gen-branches.sh" "$1" side 27000 190 ;;
    maintenance-19k) "$root/bench/gen-branches.sh" "$1" maintenance 19000 1200 40 20 ;;
  esac
}
# wanted NAME: whether the scenario of that name runs.
wanted() { [[ -z "${PLIX_BENCH_ONLY:-}" || "$1" =~ $PLIX_BENCH_ONLY ]]; }

failed=0
# scenario NAME REPOSITORY MAX_RATIO MAX_MEMORY PLIX_COMMAND GIT_COMMAND
# @LAST_TAG@ in GIT_COMMAND stands for the newest tag reachable from HEAD.
# MAX_MEMORY: megabytes ("100"), a multiple of git log's peak ("1.5x"), or 0 for no limit.
scenario() {
  local name=$1 repository=$2 max_ratio=$3 max_memory=$4 plix_command=$5 git_command=$6
  local json rounds
  wanted "$name" || return 0
  generate "$repository"
  # The newest tag is known once the history is there.
  git_command=${git_command//@LAST_TAG@/$(git -C "$repository" describe --tags --abbrev=0)}
  json="$(mktemp)"
  rounds="$(mktemp)"
  # Rounds of one run of each, so that both commands see the same moments
  # of a shared machine whose speed drifts; per round: wall and CPU time.
  (cd "$repository" && hyperfine --shell=none --warmup 2 --runs 1 "$plix_command" "$git_command" >/dev/null 2>&1)
  for ((round = 0; round < runs; round++)); do
    (cd "$repository" && hyperfine --shell=none --runs 1 --export-json "$json" \
      "$plix_command" "$git_command" >/dev/null 2>&1)
    jq -r '[.results[] | .times[0], (.user + .system)] | @tsv' "$json" >>"$rounds"
  done
  local fields
  # Per command: median and fastest wall time, mean CPU time (user + system).
  fields=$(awk '
    { plixWall[NR] = $1; plixCpu += $2; gitWall[NR] = $3; gitCpu += $4 }
    function sort(a, n,   i, j, t) {
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    }
    function median(a, n) { return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
    END {
      n = NR
      sort(plixWall, n)
      sort(gitWall, n)
      printf "%f\t%f\t%f\t%f\t%f\t%f\n", median(plixWall, n), plixWall[1], plixCpu / n,
        median(gitWall, n), gitWall[1], gitCpu / n
    }' "$rounds")
  rm -f "$json" "$rounds"
  local plix_kb git_kb
  plix_kb=$(cd "$repository" && /usr/bin/time -f %M $plix_command 2>&1 >/dev/null | tail -1)
  git_kb=$(cd "$repository" && /usr/bin/time -f %M $git_command 2>&1 >/dev/null | tail -1)
  # The verdict takes the fastest run of each: on a shared machine it is the
  # one least disturbed by other work.
  awk -v name="$name" -v fields="$fields" -v pk="$plix_kb" -v gk="$git_kb" \
    -v max_ratio="$max_ratio" -v max_memory="$max_memory" 'BEGIN {
      split(fields, f, "\t")
      ratio = f[2] / f[5]
      mb = pk / 1024
      # A limit ending in x is a multiple of the peak memory of git log.
      relative = max_memory ~ /x$/
      max_mb = relative ? (max_memory + 0) * gk / 1024 : max_memory + 0
      ok = ratio <= max_ratio && (max_mb == 0 || mb <= max_mb)
      printf "%s\n", name
      printf "  fastest run    plix %.3f s  git log %.3f s  ratio %.2f (limit %.1f)\n", f[2], f[5], ratio, max_ratio
      printf "  median         plix %.3f s  git log %.3f s  ratio %.2f\n", f[1], f[4], f[1] / f[4]
      printf "  CPU time       plix %.3f s  git log %.3f s  ratio %.2f\n", f[3], f[6], f[3] / f[6]
      printf "  peak memory    plix %.1f MB  git log %.1f MB  ratio %.2f%s\n", mb, gk / 1024, pk / gk,
        max_mb == 0 ? "" : sprintf("  (limit %.1f MB)", max_mb)
      printf "  %s\n", ok ? "ok" : "OVER LIMIT"
      exit ok ? 0 : 1
    }' || failed=1
}

scenario "changelog --all: 50,000 commits, 500 tags" "$data/changelog-50k" 1.1 100 \
  "$plix release changelog --all" "git log --format=%H%x00%B"
scenario "version: newest tag 5,000 commits back" "$data/version-50k" 1.3 0 \
  "$plix release version" "git log --format=%H%x00%B @LAST_TAG@..HEAD"
scenario "changelog --all: 30,000 commits, 10,000 tags" "$data/tags-30k" 1.5 200 \
  "$plix release changelog --all" "git log --format=%H%x00%B"
scenario "changelog --all: 27,000 commits, 12,000 tags, long messages" "$data/releases-27k" 1.5 1.5x \
  "$plix release changelog --all" "git log --format=%H%x00%B"
scenario "changelog --all --path: 50,000 commits, 500 tags" "$data/changelog-50k" 1.5 0 \
  "$plix release changelog --all --path src" "git log --format=%H -- src"
for shape in "side-tags-27k:27,000 commits, patch tags on 190 side branches" \
  "maintenance-19k:19,000 commits with merges, 800 of 1,200 tags on 40 maintenance branches"; do
  repository="$data/${shape%%:*}" title="${shape#*:}"
  scenario "changelog --all: $title" "$repository" 1.5 1.5x \
    "$plix release changelog --all" "git log --format=%H%x00%B"
  scenario "changelog --all --format json: $title" "$repository" 2 1.5x \
    "$plix release changelog --all --format json" "git log --format=%H%x00%B"
  # By ancestry every tag's release is listed, those on maintenance branches
  # too: git log reads the same commits when given the tags as well as HEAD.
  scenario "changelog --all --history ancestry: $title" "$repository" 1.2 1.5x \
    "$plix release changelog --all --history ancestry" "git log --format=%H%x00%B HEAD --tags"
  scenario "version: $title" "$repository" 1.3 0 \
    "$plix release version" "git log --format=%H%x00%B @LAST_TAG@..HEAD"
done
exit "$failed"
