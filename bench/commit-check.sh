#!/usr/bin/env bash
# Time of `plix commit check` over the whole history of a generated
# repository of 50,000 commits (bench/data/changelog-50k, shared with
# release.sh) against `git log --format=%H%x00%B` over the same commits.
# Target: at most 1.0x. The history holds commits that break the conventions,
# so the check ends with status 1: hyperfine ignores it.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
data="${PLIX_BENCH_DATA_DIR:-$root/bench/data}"
mkdir -p "$data"
"$root/bench/gen-repo.sh" "$data/changelog-50k" 50000 500 0
cd "$data/changelog-50k"
compare "commit check, 50,000 commits (plix commit check --range HEAD vs git log)" \
  "git log --format=%H%x00%B HEAD" "$plix commit check --range HEAD" --ignore-failure
