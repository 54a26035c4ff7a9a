#!/usr/bin/env bash
# Runs every libFuzzer target for a bounded time, all at once:
#   fuzz/run-fuzzers.sh BUILD_FUZZ_DIR SECONDS [TARGET...]
# BUILD_FUZZ_DIR holds the fuzz_NAME binaries (a VESK_FUZZ build's fuzz/).
# Without TARGETs, every target runs: each has its corpus directory.
# Each target starts from its checked-in corpus (fuzz/corpus/NAME, never
# written to) and its dictionary; new inputs, logs and any failing input go to
# BUILD_FUZZ_DIR/runs/NAME/. A failing input is reported with the command that
# replays it; check it in under fuzz/corpus/NAME/ once the fault is mended.
set -u
bin_dir=$1
seconds=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for corpus in "$here"/corpus/*/; do
    targets+=("$(basename "$corpus")")
  done
fi

pids=()
for name in "${targets[@]}"; do
  run_dir=$bin_dir/runs/$name
  rm -rf "$run_dir"
  mkdir -p "$run_dir/new"
  "$bin_dir/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=16384 -print_final_stats=1 -dict="$here/dict/$name.dict" \
    -artifact_prefix="$run_dir/" "$run_dir/new" "$here/corpus/$name" \
    >"$run_dir/log" 2>&1 &
  pids+=($!)
done

failed=0
for index in "${!targets[@]}"; do
  name=${targets[$index]}
  run_dir=$bin_dir/runs/$name
  if wait "${pids[$index]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$run_dir/log" | grep -o '[0-9]*$')
    echo "fuzz_$name: ${runs:-?} inputs in ${seconds} s, nothing found"
  else
    failed=1
    echo "fuzz_$name FAILED; the end of its log:"
    tail -n 40 "$run_dir/log"
    for artifact in "$run_dir"/crash-* "$run_dir"/timeout-* "$run_dir"/oom-* \
                    "$run_dir"/leak-*; do
      [ -e "$artifact" ] || continue
      echo "  failing input: $artifact"
      echo "  replay: $bin_dir/fuzz_$name $artifact"
    done
  fi
done
exit $failed
