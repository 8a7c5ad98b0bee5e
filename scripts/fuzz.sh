#!/usr/bin/env bash
# Builds every fuzz target with clang's libFuzzer (and AddressSanitizer and
# UndefinedBehaviorSanitizer) into build-fuzz/ and runs each for SECONDS
# (default 60), starting from its seed corpus in the tree. New inputs go to
# build-fuzz/corpus/TARGET, findings to build-fuzz/findings/; the tree's
# corpora are only read. Exits 1 when any target found something.
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
bash scripts/deps.sh
if ! command -v clang++ >/dev/null 2>&1; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq && $sudo apt-get install -y -qq clang >/dev/null
fi
# Each target's seeds live in a fuzz/corpus/TARGET folder beside its reader.
declare -A corpus
while IFS= read -r dir; do
  corpus[$(basename "$dir")]="$dir"
done < <(find apps platform sim src -path '*/fuzz/corpus/*' -mindepth 4 -maxdepth 4 -type d | sort)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=($(printf '%s\n' "${!corpus[@]}" | sort))

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVXO_FUZZ=ON -DVXO_TESTS=OFF >/dev/null
cmake --build build-fuzz --target "${targets[@]}"

export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
mkdir -p build-fuzz/findings
failed=()
for t in "${targets[@]}"; do
  seeds="${corpus[$t]:-}"
  if [ -z "$seeds" ]; then
    echo "$t: no seed corpus" >&2
    failed+=("$t")
    continue
  fi
  work="build-fuzz/corpus/$t"
  mkdir -p "$work"
  echo "== $t: ${seconds} s from $seeds"
  if ! build-fuzz/bin/"$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="build-fuzz/findings/$t-" -print_final_stats=1 "$work" "$seeds" \
      >"build-fuzz/$t.log" 2>&1; then
    failed+=("$t")
    tail -n 40 "build-fuzz/$t.log"
  else
    grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "build-fuzz/$t.log" | tail -n 2 || true
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "findings or failures: ${failed[*]} (see build-fuzz/findings/ and build-fuzz/*.log)" >&2
  exit 1
fi
echo "no findings in ${#targets[@]} targets"
