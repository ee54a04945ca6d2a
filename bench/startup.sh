#!/usr/bin/env bash
# Start-up time of `plix version --short` against a hello-world built by the
# same toolchain. Target: at most 1.2x.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
compare "startup (plix version --short vs hello)" "$build/bench/plix_hello" "$plix version --short"
