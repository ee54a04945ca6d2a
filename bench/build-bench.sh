# Sourced by the benchmarks that time whole plix commands: installs what is
# missing and builds an optimised plix into build-bench/ (PLIX_BENCH_BUILD_DIR);
# sets build and plix. Needs root (the repository's top folder).
build="${PLIX_BENCH_BUILD_DIR:-$root/build-bench}"
"$root/scripts/setup"
if [[ ! -f "$build/build.ninja" ]]; then
  launcher=()
  if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
  # GCC 12 reports false -Wrestrict findings in std::string at -O3.
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPLIX_BUILD_TESTS=OFF \
    -DCMAKE_CXX_FLAGS=-Wno-restrict "${launcher[@]}" >/dev/null
fi
cmake --build "$build" --target plix -- -j2 >/dev/null
plix="$build/plix"
