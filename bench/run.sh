#!/usr/bin/env bash
# The benchmark figures, from one run on this machine:
#   ./bench/run.sh
# Builds tolvane, the disc generator and the Google Benchmark figures into
# build-bench/ (Release, as build/), writes the benchmark disc there as a
# folder and as an ISO image, and prints:
#   - folder to WAV against copying the same sample files with cat;
#   - image to WAV against extracting the image with bsdtar;
#   - tolvane's peak resident memory against the largest half-sample;
#   - SwapBytes16 and InterleaveStereo in GB/s.
# Each timing is the best of five runs from a warm page cache, with the
# written data flushed before each. The generated data (about 2.6 GB at
# most) are removed at the end; BENCH_KEEP_DATA=1 keeps them.
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"

BENCH="$TOP/build-bench"
DATA="$BENCH/data"
need_packages "${BUILD_PACKAGES[@]}" libbenchmark-dev libarchive-tools genisoimage time
configure_and_build OFF "$BENCH" -DTOLVANE_BENCH=ON >/dev/null

mkdir -p "$DATA"
FREE_MB=$(df -Pm "$DATA" | awk 'NR == 2 { print $4 }')
if [ "$FREE_MB" -lt 4096 ]; then
  echo "bench: needs 4 GB free under $DATA, has ${FREE_MB} MB" >&2
  exit 1
fi
[ "${BENCH_KEEP_DATA:-0}" = 1 ] || trap 'rm -rf "$DATA"' EXIT

rm -rf "$DATA"/*
echo "Writing the benchmark disc..."
"$BENCH/bench/tolvane_mkbench" "$DATA/disc" >"$DATA/manifest"
# Joliet keeps the names whole for tolvane; Rock Ridge does the same for bsdtar.
genisoimage -quiet -J -r -V BENCHDISC -o "$DATA/disc.iso" "$DATA/disc"
figure() { awk -v k="$1" '$1 == k { print $2 }' "$DATA/manifest"; }
DISC_BYTES=$(figure bytes)
LARGEST=$(figure largest-half)

calc() { awk "BEGIN { print $1 }"; }

# Seconds that "$@" takes, the best of five; OUT is emptied and the page
# cache's dirty data flushed before each run.
best_of_five() {
  local best="" t start end
  for _ in 1 2 3 4 5; do
    rm -rf "$OUT"
    mkdir -p "$OUT"
    sync
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    t=$(calc "$end - $start")
    if [ -z "$best" ] || [ "$(calc "$t < $best")" = 1 ]; then best=$t; fi
  done
  rm -rf "$OUT"
  printf '%.3f' "$best"
}

convert() { "$BENCH/tolvane" "$1" "$OUT" -r </dev/null; }
# The copy floor: every sample file copied into the target by its own cat,
# the folders made first.
copy_with_cat() {
  (cd "$DATA/disc" && find . -type d -exec mkdir -p "$OUT/{}" \; &&
    find . -type f -size +16c -print0 | while IFS= read -r -d '' f; do cat "$f" >"$OUT/$f"; done)
}
# The same bytes through one cat into one file: no file of its own for
# each sample, the least any copy can cost.
cat_into_one_file() {
  (cd "$DATA/disc" && find . -type f -size +16c -print0 | sort -z | xargs -0 cat >"$OUT/all")
}
extract_with_bsdtar() { bsdtar -x -f "$DATA/disc.iso" -C "$OUT"; }
ratio() { printf '%.2f' "$(calc "$1 / $2")"; }

OUT="$DATA/out"
cat "$DATA/disc"/*/* "$DATA/disc.iso" >/dev/null  # warm the page cache

echo
echo "Benchmark disc: $(figure files) sample files, $(figure samples) samples ($(figure stereo) stereo)," \
  "$((DISC_BYTES / 1000000)) MB; largest half-sample $((LARGEST / 1000000)) MB"

T_FOLDER=$(best_of_five convert "$DATA/disc")
T_CAT=$(best_of_five copy_with_cat)
R=$(ratio "$T_FOLDER" "$T_CAT")
echo "folder to WAV:  tolvane ${T_FOLDER} s, cat copy ${T_CAT} s: ratio $R (target at most 1.25)"
T_ONE=$(best_of_five cat_into_one_file)
echo "                (one cat of all sample files into one file: ${T_ONE} s, ratio $(ratio "$T_FOLDER" "$T_ONE"))"

T_TAR=$(best_of_five extract_with_bsdtar)
mkdir -p "$OUT"
PROBE=$(convert "$DATA/disc.iso")
rm -rf "$OUT"
if grep -q 'Total files viewed : 0 ' <<<"$PROBE"; then
  echo "image to WAV:   not available (this build of tolvane cannot read disc images);" \
    "bsdtar extraction ${T_TAR} s"
else
  T_IMAGE=$(best_of_five convert "$DATA/disc.iso")
  R=$(ratio "$T_IMAGE" "$T_TAR")
  echo "image to WAV:   tolvane ${T_IMAGE} s, bsdtar extraction ${T_TAR} s: ratio $R (target at most 1.00)"
fi

mkdir -p "$OUT"
/usr/bin/time -v "$BENCH/tolvane" "$DATA/disc" "$OUT" -r </dev/null >/dev/null 2>"$DATA/time.txt"
rm -rf "$OUT"
PEAK_KB=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$DATA/time.txt")
BOUND=$((4 * LARGEST + 16 * 1048576))
printf 'peak memory:    tolvane %.1f MB; largest half-sample %.1f MB; bound 4 x + 16 MB = %.1f MB: %s\n' \
  "$(calc "$PEAK_KB / 1024")" "$(calc "$LARGEST / 1048576")" "$(calc "$BOUND / 1048576")" "$([ $((PEAK_KB * 1024)) -le $BOUND ] && echo within || echo OVER)"

"$BENCH/bench/tolvane_bench" --benchmark_min_time=0.5 --benchmark_format=csv 2>/dev/null >"$DATA/kernels.csv"
# name,iterations,real_time,cpu_time,time_unit,bytes_per_second,...
awk -F, 'NR > 1 {
  gsub(/"/, "", $1); split($1, p, "/");
  printf "%-16s%6.2f GB/s on %s KB%s\n", p[1] ":", $6 / 1e9, p[2] / 1024,
         p[1] == "SwapBytes16" ? " (target at least 4)" : "" }' "$DATA/kernels.csv"
