#!/usr/bin/env bash
# The benchmark figures, from one run on this machine:
#   ./bench/run.sh [ROUNDS]
# Builds tolvane, the disc generator and the Google Benchmark figures into
# build-bench/ (Release, as build/), writes the benchmark discs there, and
# prints:
#   - image to WAV against extracting the same image with bsdtar, on the
#     CD-sized disc;
#   - the same disc from a raw MODE1/2352 BIN (every sector checked by its
#     EDC) against from its ISO image;
#   - the same disc from a cdrdao TOC file of the ISO (MODE1) against from
#     the ISO, and of the BIN (MODE1_RAW) against from the BIN; from the
#     ECM file of the ISO against from the ISO, and of the BIN against from
#     the BIN;
#   - the same disc in each format of the burning programs (NRG, MDS/MDF,
#     CCD/IMG, CDI) and sector size against from its ISO image (2048-byte
#     sectors) or a raw BIN of the same sector size;
#   - folder to WAV against copying each sample file with its own cat, on a
#     disc of large samples (1 to 15 MB);
#   - the CD-sized disc read as a drive (its ISO image as a read-only loop
#     device, a new one for each run) against its image file, where the
#     machine gives root a loop device;
#   - both again with the process held to two cores (taskset -c 0,1);
#   - tolvane's peak resident memory on the CD-sized disc and on a 1 GiB
#     sample, mono and as a stereo pair;
#   - a directory of 160,000 files as an image (genisoimage -J) against the
#     same folder: the time, and the peak memory of each;
#   - the kernels' throughput.
# Every timing is taken in ROUNDS rounds (9 unless given, at least 7). In
# each round the baseline and tolvane run back to back, in turns of order,
# from a warm page cache with the written data flushed before each run, and
# the round's figure is tolvane's time over the baseline's. The median and
# the range of those ratios are printed, with the median times. The data
# (about 8 GB at most) are removed at the end; BENCH_KEEP_DATA=1 keeps them.
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"

ROUNDS=${1:-9}
[ "$ROUNDS" -ge 7 ] 2>/dev/null || { echo "usage: $0 [ROUNDS >= 7]" >&2; exit 2; }
BENCH="$TOP/build-bench"
DATA="$BENCH/data"
need_packages "${BUILD_PACKAGES[@]}" libbenchmark-dev libarchive-tools genisoimage time util-linux
configure_and_build OFF "$BENCH" -DTOLVANE_BENCH=ON >/dev/null

mkdir -p "$DATA"
FREE_MB=$(df -Pm "$DATA" | awk 'NR == 2 { print $4 }')
if [ "$FREE_MB" -lt 9216 ]; then
  echo "bench: needs 9 GB free under $DATA, has ${FREE_MB} MB" >&2
  exit 1
fi
[ "${BENCH_KEEP_DATA:-0}" = 1 ] || trap 'rm -rf "$DATA"' EXIT

rm -rf "${DATA:?}"/*
echo "Writing the benchmark discs..."
"$BENCH/bench/tolvane_mkbench" cd "$DATA/cd" >"$DATA/cd.manifest"
"$BENCH/bench/tolvane_mkbench" large "$DATA/large" >"$DATA/large.manifest"
"$BENCH/bench/tolvane_mkbench" sparse "$DATA/sparse" $((1 << 30))
"$BENCH/bench/tolvane_mkbench" wide "$DATA/wide/dir" 160000
genisoimage -quiet -J -o "$DATA/wide.iso" "$DATA/wide"
# Joliet keeps the names whole for tolvane; Rock Ridge does the same for bsdtar.
genisoimage -quiet -J -r -V BENCHDISC -o "$DATA/cd.iso" "$DATA/cd"
"$BENCH/bench/tolvane_mkbench" raw "$DATA/cd.iso" "$DATA/cd.bin"
"$BENCH/bench/tolvane_mkbench" toc MODE1 "$DATA/cd.iso" "$DATA/cd-iso.toc"
"$BENCH/bench/tolvane_mkbench" toc MODE1_RAW "$DATA/cd.bin" "$DATA/cd-bin.toc"
"$BENCH/bench/tolvane_mkbench" ecm "$DATA/cd.iso" "$DATA/cd.iso.ecm"
"$BENCH/bench/tolvane_mkbench" ecm "$DATA/cd.bin" "$DATA/cd.bin.ecm"
figure() { awk -v k="$2" '$1 == k { print $2 }' "$DATA/$1.manifest"; }
calc() { awk "BEGIN { print $1 }"; }

OUT="$DATA/out"
# Seconds that "$@" takes; OUT is emptied and the dirty pages flushed first.
seconds() {
  rm -rf "$OUT"
  mkdir -p "$OUT"
  sync
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  calc "$end - $start"
}

# compare LABEL BASELINE-LABEL BASELINE-COMMAND -- TOLVANE-COMMAND: ROUNDS
# rounds of both; prints the median ratio, its range and the median times.
compare() {
  local label=$1 base_label=$2
  shift 2
  local base=() conv=()
  while [ "$1" != "--" ]; do base+=("$1"); shift; done
  shift
  conv=("$@")
  local ratios=() tb=() tc=() r b c
  for ((r = 0; r < ROUNDS; r++)); do
    if ((r % 2 == 0)); then
      b=$(seconds "${base[@]}"); c=$(seconds "${conv[@]}")
    else
      c=$(seconds "${conv[@]}"); b=$(seconds "${base[@]}")
    fi
    tb+=("$b"); tc+=("$c"); ratios+=("$(calc "$c / $b")")
  done
  rm -rf "$OUT"
  median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
  range() { printf '%s\n' "$@" | sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.2f-%.2f", lo, hi }'; }
  printf '%-34s ratio %.2f (%s over %d rounds); tolvane %.3f s, %s %.3f s\n' "$label:" \
    "$(median "${ratios[@]}")" "$(range "${ratios[@]}")" "$ROUNDS" "$(median "${tc[@]}")" \
    "$base_label" "$(median "${tb[@]}")"
}

# PIN runs a command on the cores chosen: all of them, or two.
PIN=()
convert() { "${PIN[@]}" "$BENCH/tolvane" "$1" "$OUT" -r </dev/null; }
extract_with_bsdtar() { "${PIN[@]}" bsdtar -x -f "$DATA/cd.iso" -C "$OUT"; }
# The copy floor: every sample file copied into the target by its own cat,
# the folders made first.
copy_with_cat() {
  (cd "$DATA/large" && find . -type d -exec mkdir -p "$OUT/{}" \; &&
    find . -type f -size +16c -print0 |
    while IFS= read -r -d '' f; do "${PIN[@]}" cat "$f" >"$OUT/$f"; done)
}

cat "$DATA"/cd/*/* "$DATA"/cd.* "$DATA"/large/*/* >/dev/null  # warm the page cache
echo
echo "CD-sized disc: $(figure cd files) sample files, $(figure cd samples) samples" \
  "($(figure cd stereo) stereo), $(($(figure cd bytes) / 1000000)) MB"
echo "Large-sample disc: $(figure large files) sample files, $(($(figure large bytes) / 1000000)) MB"
echo "Machine: $(nproc) cores, $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo)," \
  "$(df -PT "$DATA" | awk 'NR == 2 { print $2 }') under $DATA"
echo

compare "image to WAV (target at most 0.80)" bsdtar extract_with_bsdtar -- convert "$DATA/cd.iso"
compare "raw BIN to WAV (at most 1.30)" "the ISO" convert "$DATA/cd.iso" -- convert "$DATA/cd.bin"
compare "TOC of the ISO (at most 1.05)" "the ISO" convert "$DATA/cd.iso" -- convert "$DATA/cd-iso.toc"
compare "TOC of the BIN (at most 1.05)" "the BIN" convert "$DATA/cd.bin" -- convert "$DATA/cd-bin.toc"
compare "ECM of the ISO (at most 1.05)" "the ISO" convert "$DATA/cd.iso" -- convert "$DATA/cd.iso.ecm"
compare "ECM of the BIN (at most 1.05)" "the BIN" convert "$DATA/cd.bin" -- convert "$DATA/cd.bin.ecm"
compare "folder to WAV (target at most 0.80)" cat copy_with_cat -- convert "$DATA/large"
# A drive is read past the system's cache; a loop device over the image
# stands in for one, attached afresh for each run so that nothing of it is
# in the cache, as at a disc's first reading, and the image file (in the
# page cache) for its disc.
convert_drive() {
  local device status
  device=$(losetup --find --show --read-only "$DATA/cd.iso") || return
  convert "$device"
  status=$?
  losetup --detach "$device"
  return $status
}
if [ "$(id -u)" -eq 0 ] && losetup --find >/dev/null 2>&1; then
  compare "drive to WAV (a loop device)" "the image" convert "$DATA/cd.iso" -- convert_drive
fi

# Each format of the burning programs against the same disc from its ISO
# image (2048-byte sectors) or a raw BIN of the same sector size: a BIN
# with its CUE sheet for 2336-byte sectors, which no BIN alone is read in,
# and the 2352-byte BIN for CDI's 2352 + 16, which none is read in either.
# Each image is written, measured and removed in turn.
echo
BIN_2336=$("$BENCH/bench/tolvane_mkbench" image bin-2336 "$DATA/cd.iso" "$DATA/bin-2336")
BIN_2448=$("$BENCH/bench/tolvane_mkbench" image bin-2448 "$DATA/cd.iso" "$DATA/bin-2448")
for format in nrg-dao-2048 nrg-dao-2336 nrg-dao-2352 nrg-dao-2448 nrg-tao-2048 nrg-tao-2352 \
  mds-2048 mds-2352 mds-2448 ccd-2352 cdi-v3.5-2048 cdi-v3.5-2336 cdi-v3.5-2352 cdi-v3.5-2368 \
  cdi-v3.5-2448; do
  case $format in
    *-2048*) base=$DATA/cd.iso label="the ISO" ;;
    *-2336*) base=$BIN_2336 label=bin-2336 ;;
    *-2448*) base=$BIN_2448 label=bin-2448 ;;
    *) base=$DATA/cd.bin label=bin-2352 ;;
  esac
  image=$("$BENCH/bench/tolvane_mkbench" image "$format" "$DATA/cd.iso" "$DATA/$format")
  cat "$DATA/$format"/* "$base" >/dev/null
  compare "$format (at most 1.05)" "$label" convert "$base" -- convert "$image"
  rm -rf "${DATA:?}/$format"
done
rm -rf "$DATA/bin-2336" "$DATA/bin-2448"
echo

if [ "$(nproc)" -gt 2 ]; then
  PIN=(taskset -c 0,1)
  compare "image to WAV, two cores" bsdtar extract_with_bsdtar -- convert "$DATA/cd.iso"
  compare "folder to WAV, two cores" cat copy_with_cat -- convert "$DATA/large"
  PIN=()
fi

# peak_kb SOURCE: tolvane's peak resident memory converting SOURCE, in kB.
peak_kb() {
  rm -rf "$OUT"
  mkdir -p "$OUT"
  /usr/bin/time -v "$BENCH/tolvane" "$1" "$OUT" -r </dev/null >/dev/null 2>"$DATA/time.txt"
  rm -rf "$OUT"
  sed -n 's/.*Maximum resident set size (kbytes): //p' "$DATA/time.txt"
}
# peak SOURCE LABEL: the peak against the target of 16 MB.
peak() {
  local kb
  kb=$(peak_kb "$1")
  printf '%-34s %.1f MB (target at most 16 MB): %s\n' "peak memory, $2:" "$(calc "$kb / 1024")" \
    "$([ "$kb" -le 16384 ] && echo met || echo OVER)"
}
echo
peak "$DATA/cd" "CD-sized disc"
peak "$DATA/sparse/mono" "1 GiB mono sample"
peak "$DATA/sparse/stereo" "1 GiB stereo pair"

# The directory of 160,000 files: the image against its folder.
echo
compare "directory of 160,000 files" folder convert "$DATA/wide" -- convert "$DATA/wide.iso"
printf '%-34s image %.1f MB, folder %.1f MB\n' "peak memory, 160,000 files:" \
  "$(calc "$(peak_kb "$DATA/wide.iso") / 1024")" "$(calc "$(peak_kb "$DATA/wide") / 1024")"

echo
"$BENCH/bench/tolvane_bench" --benchmark_min_time=0.5 --benchmark_format=csv 2>/dev/null >"$DATA/kernels.csv"
# name,iterations,real_time,cpu_time,time_unit,bytes_per_second,...
awk -F, 'NR > 1 {
  gsub(/"/, "", $1); split($1, p, "/");
  printf "%-18s%6.2f GB/s on %s KB%s\n", p[1] ":", $6 / 1e9, p[2] / 1024,
         p[1] == "SwapBytes16" ? " (target at least 4)" : "" }' "$DATA/kernels.csv"
