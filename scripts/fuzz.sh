#!/usr/bin/env bash
# Runs one fuzz target for a number of seconds:
#   ./scripts/fuzz.sh sample|image SECONDS
# Builds the targets with clang, libFuzzer and both sanitizers into
# build-fuzz/, writes fresh seeds there from synthetic tones, and fuzzes
# with the corpus kept in build-fuzz/corpus/TARGET between runs. The image
# target's seeds too large for its inputs (a directory of 160,000 files)
# first run once each, within the time limit of one input. An input that
# fails is saved as build-fuzz/findings/TARGET-crash-... and the script
# exits non-zero.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

if [ $# -ne 2 ] || [[ ! "$1" =~ ^(sample|image)$ ]] || [[ ! "$2" =~ ^[0-9]+$ ]]; then
  echo "usage: $0 sample|image SECONDS" >&2
  exit 2
fi
TARGET=$1
SECONDS_TO_RUN=$2
FUZZ="$TOP/build-fuzz"

need_packages "${BUILD_PACKAGES[@]}" clang-14 libclang-rt-14-dev genisoimage
configure_and_build OFF "$FUZZ" -DCMAKE_CXX_COMPILER=clang++-14 -DTOLVANE_FUZZ=ON >/dev/null

rm -rf "$FUZZ/seeds" "$FUZZ/tmp"
mkdir -p "$FUZZ/corpus/$TARGET" "$FUZZ/findings" "$FUZZ/tmp"
"$FUZZ/fuzz/tolvane_fuzz_seeds" "$FUZZ/seeds"
export TMPDIR="$FUZZ/tmp"
trap 'rm -rf "$FUZZ/tmp"' EXIT

case $TARGET in
  sample)
    SEEDS="$FUZZ/seeds/sample"
    OPTIONS=(-max_len=65536 "-dict=$TOP/fuzz/sample.dict")
    ;;
  image)
    SEEDS="$FUZZ/seeds/image"
    mkdir -p "$SEEDS"
    for disc in "$FUZZ/seeds/disc"/*; do
      genisoimage -quiet -no-pad -r -J -V SEED -o "$SEEDS/$(basename "$disc").iso" "$disc"
      genisoimage -quiet -no-pad -V SEED -o "$SEEDS/$(basename "$disc")-plain.iso" "$disc"
    done
    # The seeds must convert, or the fuzzer would only meet the error path.
    probe=$("$FUZZ/tolvane" "$SEEDS/1.iso" "$FUZZ/tmp/probe" -r </dev/null)
    if grep -q 'Total files viewed : 0 ' <<<"$probe"; then
      echo "fuzz image: the seed image converts nothing" >&2
      exit 1
    fi
    # Each large seed once, within the time one input may take.
    LARGE_LOG="$FUZZ/findings/image-large.log"
    if ! "$FUZZ/fuzz/tolvane_fuzz_image" -timeout=60 -rss_limit_mb=2048 \
      -artifact_prefix="$FUZZ/findings/image-large-" "$FUZZ/seeds/image-large"/* \
      >"$LARGE_LOG" 2>&1; then
      tail -n 40 "$LARGE_LOG"
      echo "fuzz image: a large seed FAILED (log: $LARGE_LOG)"
      exit 1
    fi
    sed -n 's|^Executed .*/\(.*\) in \([0-9]*\) ms$|fuzz image: the seed \1 ran in \2 ms|p' "$LARGE_LOG"
    OPTIONS=(-max_len=1048576)
    ;;
esac

LOG="$FUZZ/findings/$TARGET.log"
set +e
"$FUZZ/fuzz/tolvane_fuzz_$TARGET" "${OPTIONS[@]}" -max_total_time="$SECONDS_TO_RUN" -timeout=20 \
  -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$FUZZ/findings/$TARGET-" \
  "$FUZZ/corpus/$TARGET" "$SEEDS" >"$LOG" 2>&1
STATUS=$?
set -e
RUNS=$(sed -n 's/^stat::number_of_executed_units: *//p' "$LOG" | tail -1)
if [ $STATUS -ne 0 ]; then
  tail -n 60 "$LOG"
  echo "fuzz $TARGET: FAILED after ${RUNS:-?} executions (log: $LOG)"
  exit 1
fi
echo "fuzz $TARGET: ${RUNS:-0} executions in $SECONDS_TO_RUN s, no finding;" \
  "corpus $(ls "$FUZZ/corpus/$TARGET" | wc -l) inputs"
