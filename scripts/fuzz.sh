#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and the sanitizers, and runs each for SECONDS (default
# 60). By hand only: not part of ./test.sh. Findings land in build-fuzz/findings/.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
build="$top/build-fuzz"
"$top/scripts/deps.sh"
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKIV_FUZZ=ON -DKIV_TESTS=OFF -DKIV_BENCH=OFF \
    -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined"
fi
targets=()
for source in "$top"/fuzz/*_fuzz.cpp; do targets+=("$(basename "$source" .cpp)"); done
cmake --build "$build" --target "${targets[@]}"
status=0
for name in "${targets[@]}"; do
  target="$build/fuzz/$name"
  corpus="$build/corpus/$name"
  mkdir -p "$corpus" "$build/findings"
  seeds="$top/fuzz/seeds/${name%_fuzz}"
  echo "== $name for $seconds s"
  if ! "$target" -max_total_time="$seconds" -timeout=10 -artifact_prefix="$build/findings/$name-" \
      "$corpus" $( [ -d "$seeds" ] && echo "$seeds" ); then
    status=1
  fi
done
exit $status
