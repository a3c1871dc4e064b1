#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for the given number of seconds
# (default 10), one after the other, starting from the seed corpus in
# fuzz/corpus/<target>. New inputs go to a scratch directory, so the
# repository's seeds stay as they are. A crash or a leak fails the script and
# leaves the reproducer in the scratch directory, whose path is printed.
#   bash scripts/fuzz.sh [seconds] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-10}"
shift || true

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j2 --target all

targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
  for dir in fuzz/corpus/*/; do
    targets+=("fuzz_$(basename "$dir")")
  done
fi

root="$(pwd)"
scratch="$(mktemp -d /tmp/site-assessment-fuzz.XXXXXX)"
for target in "${targets[@]}"; do
  name="${target#fuzz_}"
  mkdir -p "$scratch/$name/corpus"
  echo "== $target: ${seconds} s"
  if ! (cd "$scratch/$name" &&
    "$root/build/fuzz/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
      "$scratch/$name/corpus" "$root/fuzz/corpus/$name" >"$scratch/$name/log" 2>&1); then
    tail -n 40 "$scratch/$name/log" >&2
    echo "$target failed; reproducer and log in $scratch/$name" >&2
    exit 1
  fi
  grep -E '^stat::(number_of_executed_units|peak_rss_mb)|^#[0-9]+.*DONE' "$scratch/$name/log" || true
done
rm -rf "$scratch"
