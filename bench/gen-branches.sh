#!/usr/bin/env bash
# Generates a benchmark repository with tags off the main line:
# gen-branches.sh DIR SHAPE ARGS... (see gen_branches.py). Kept when it already exists.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
dir=$1
shift
if [[ -f "$dir/.generated" ]]; then exit 0; fi
rm -rf "$dir"
git init -q -b master "$dir"
python3 "$here/gen_branches.py" "$@" | git -C "$dir" fast-import --quiet
git -C "$dir" checkout -q master
# Packed like a repository that has seen git gc.
git -C "$dir" -c gc.auto=0 gc --quiet
touch "$dir/.generated"
