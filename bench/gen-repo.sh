#!/usr/bin/env bash
# Generates a benchmark repository: gen-repo.sh DIR COMMITS TAGS [GAP [LONG]]
# (GAP: commits after the newest tag; LONG=1: long messages). Kept when it
# already exists.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
dir=$1 commits=$2 tags=$3 gap=${4:-0} long=${5:-0}
if [[ -f "$dir/.generated" ]]; then exit 0; fi
rm -rf "$dir"
git init -q -b master "$dir"
LC_ALL=C awk -v commits="$commits" -v tags="$tags" -v gap="$gap" -v long="$long" -f "$here/gen-history.awk" |
  git -C "$dir" fast-import --quiet
git -C "$dir" checkout -q master
# Packed like a repository that has seen git gc.
git -C "$dir" -c gc.auto=0 gc --quiet
touch "$dir/.generated"
