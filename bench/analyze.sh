#!/usr/bin/env bash
# plix analyze on a generated tree of 200,000 files in 20,000 folders (150,000
# of them below node_modules folders), side by side with
# `find . -type f | wc -l` over the same tree, with the text report and with
# --format sarif. Target: at most 1x for both.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
data="${PLIX_BENCH_DATA:-$root/bench/data/analyze-tree}"
python3 "$root/bench/gen_analyze_tree.py" "$data"
echo "tree: $(cat "$data/.generated")" >&2
cd "$data"
compare "analyze (plix analyze vs find . -type f | wc -l)" "find . -type f | wc -l" "$plix analyze >/dev/null 2>&1"
compare "analyze sarif (plix analyze --format sarif vs find . -type f | wc -l)" "find . -type f | wc -l" \
  "$plix analyze --format sarif >/dev/null 2>&1"
