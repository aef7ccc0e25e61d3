#!/usr/bin/env bash
# Builds tolvane.exe for 64-bit Windows with Debian's MinGW-w64 cross
# compiler into build-windows/, runs the whole test suite under Wine (and
# the tests of names once more under code page 932), and checks that the
# Windows program converts the demo disc (as a folder and as an image)
# into the same WAV files as the Linux build, and that it waits for Enter
# on a console of its own, and only there.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

WINBUILD="$TOP/build-windows"
FIXTURES="$WINBUILD/fixtures"
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix wine wine64 googletest locales)
need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}"

# The Linux side: the demo disc's maker and the reference conversion.
configure_and_build ON

# Wine in a prefix of the build's own, started once with its services, and
# one server kept running for every test: otherwise each test waits for
# Wine's services, or CTest waits on the pipes they inherit.
use_wine "$WINBUILD/wine"
start_wine() {
  mkdir -p "$WINBUILD"
  boot_wine &&
    # Drive D: a CD-ROM drive holding a copy of the demo disc, and
    # \\localhost\tolvane a share of drive C:, for the tests of those paths;
    # drive E: another copy, for the test of a drive dropped onto the
    # program. Each test reads a copy of its own: the sample test opens a
    # file for itself alone.
    ln -sfn "$FIXTURES/drive-d" "$WINEPREFIX/dosdevices/d:" &&
    ln -sfn "$FIXTURES/drive-e" "$WINEPREFIX/dosdevices/e:" &&
    mkdir -p "$WINEPREFIX/dosdevices/unc/localhost" &&
    ln -sfn ../../../drive_c "$WINEPREFIX/dosdevices/unc/localhost/tolvane" &&
    "$WINE64" reg add 'HKLM\Software\Wine\Drives' /v d: /d cdrom /f </dev/null &&
    # Wine hides a file whose name begins with "." unless told otherwise
    # (Windows gives such a name no meaning).
    "$WINE64" reg add 'HKCU\Software\Wine' /v ShowDotFiles /d Y /f </dev/null &&
    # No display: with the null driver a console gets a window that nobody
    # sees, so that a test can open one and read what the program shows.
    "$WINE64" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null &&
    # The drive's kind and the driver are read when Wine's services start,
    # after the server has ended; they start in the kept server, outside
    # CTest.
    keep_wine 'HKCU\Software\Wine\Drivers' /v Graphics
}
run_step "Starting Wine" start_wine

run_step "Building build-windows" build_in "$WINBUILD" \
  -DCMAKE_TOOLCHAIN_FILE="$TOP/packaging/windows/mingw-w64-x86_64.cmake" -DTOLVANE_TESTS=ON

# One self-contained program: it may import only DLLs of Windows itself.
imports=$(x86_64-w64-mingw32-objdump -p "$WINBUILD/tolvane.exe" | sed -n 's/^\tDLL Name: //p')
for dll in $imports; do
  case "${dll,,}" in
    kernel32.dll | msvcrt.dll | shell32.dll | user32.dll | advapi32.dll | ntdll.dll) ;;
    *) echo "tolvane.exe imports $dll, which is not part of Windows" >&2; exit 1 ;;
  esac
done
echo "tolvane.exe imports only system DLLs: $(echo $imports)"

# Fixtures the Windows tests read, made on the Linux side: the demo disc
# as a folder and mastered into a Joliet image; a disc of its samples under
# names that code page 1252 would make alike ("日1" and "中1" both "_1",
# the folders "日本" and "中国" both "__"), as a folder and an image; a
# disc whose names only Rock Ridge keeps, mastered with Rock Ridge alone;
# and the demo disc with a symbolic link to a sample, as a folder and an
# image with Rock Ridge and Joliet.
master_fixtures() {
  local names="$FIXTURES/joliet-names"
  rm -rf "$FIXTURES" &&
    "$BUILD/tolvane_mkdemo" "$FIXTURES/demo-disc" &&
    "$BUILD/tolvane_mkdemo" "$FIXTURES/drive-d" &&
    "$BUILD/tolvane_mkdemo" "$FIXTURES/drive-e" &&
    genisoimage -quiet -J -o "$FIXTURES/demo.iso" "$FIXTURES/demo-disc" &&
    mkdir -p "$names/日本" "$names/中国" &&
    cp "$FIXTURES/demo-disc/SMP_0001.001" "$names/日1" &&
    cp "$FIXTURES/demo-disc/SMP_0001.002" "$names/中1" &&
    cp "$FIXTURES/demo-disc/SMP_0001.003" "$names/日本/A" &&
    cp "$FIXTURES/demo-disc/BONUS/SMP_0002.001" "$names/中国/A" &&
    genisoimage -quiet -J -input-charset utf-8 -o "$FIXTURES/joliet-names.iso" "$names" &&
    "$BUILD/tolvane_mkdemo" --rock-ridge "$FIXTURES/rock-ridge-disc" &&
    genisoimage -quiet -R -o "$FIXTURES/rock-ridge.iso" "$FIXTURES/rock-ridge-disc" &&
    "$BUILD/tolvane_mkdemo" "$FIXTURES/links-disc" &&
    ln -s SMP_0001.001 "$FIXTURES/links-disc/LINK.001" &&
    genisoimage -quiet -J -R -o "$FIXTURES/links.iso" "$FIXTURES/links-disc"
}
run_step "Mastering the demo disc's images" master_fixtures

ctest --test-dir "$WINBUILD" --output-on-failure -j "$(nproc)"

# The tests of names once more with the Japanese ANSI code page, 932, a
# double-byte one: output names, Joliet names, listed names and the names
# a CUE sheet writes in a code page. Wine takes the code page from LC_ALL,
# and needs the locale to exist to name its files in UTF-8 on the Linux
# side.
if ! locale -a | grep -qx 'ja_JP.utf8'; then
  run_step "Making the locale ja_JP.UTF-8" localedef -i ja_JP -c -f UTF-8 ja_JP.UTF-8
fi
LC_ALL=ja_JP.UTF-8 ctest --test-dir "$WINBUILD" --output-on-failure -j "$(nproc)" \
  -R 'OutputName|Joliet|WindowsNames|CueSheetNamesInACodePage'

# The same WAV bytes as the Linux build, from the folder into a target
# whose name no ANSI code page holds, and from the image. Wine shows the
# build machine's root as drive Z:.
windows_path() { local p="Z:$1"; echo "${p//\//\\}"; }
"$BUILD/tolvane" "$FIXTURES/demo-disc" "$FIXTURES/wav-linux" -r >/dev/null </dev/null
"$WINE64" "$WINBUILD/tolvane.exe" "$(windows_path "$FIXTURES/demo-disc")" \
  "$(windows_path "$FIXTURES/wav-windows-日本")" -r >"$FIXTURES/console.txt" </dev/null
"$WINE64" "$WINBUILD/tolvane.exe" "$(windows_path "$FIXTURES/demo.iso")" \
  "$(windows_path "$FIXTURES/wav-image")" -r >/dev/null </dev/null
diff -r "$FIXTURES/wav-linux" "$FIXTURES/wav-windows-日本"
diff -r "$FIXTURES/wav-linux" "$FIXTURES/wav-image"
[ "$(find "$FIXTURES/wav-windows-日本" -name '*.wav' | wc -l)" -eq 4 ]
# The console's lines end in CR LF. A second run into the same target
# shows the Unicode argument back: the files exist, and with no input to
# answer the question every one is skipped.
"$WINE64" "$WINBUILD/tolvane.exe" "$(windows_path "$FIXTURES/demo-disc")" \
  "$(windows_path "$FIXTURES/wav-windows-日本")" -r >"$FIXTURES/console-again.txt" </dev/null
if grep -qv $'\r$' "$FIXTURES/console.txt" "$FIXTURES/console-again.txt"; then
  echo "tolvane.exe wrote a line without CR LF" >&2
  exit 1
fi
if ! grep -q "^File already exists: .*wav-windows-日本.*SINE A4.wav"$'\r$' "$FIXTURES/console-again.txt" ||
  ! grep -q " Error files : 4 " "$FIXTURES/console-again.txt"; then
  echo "tolvane.exe did not show its Unicode target back" >&2
  exit 1
fi
echo "The demo disc converts to the same WAV files on Windows (folder and image) as on Linux."

# Started on a console of its own, as Explorer starts it (Wine gives
# "wine tolvane.exe" on a terminal one), tolvane.exe waits for Enter before
# its window closes, and Enter ends it; through "cmd /c" it shares its
# console with cmd, and nothing changes.
# Wine's console reads the terminal raw: Enter is a carriage return, typed
# once a second until the program has ended.
press_enter() { for _ in $(seq 60); do sleep 1; printf '\r'; done; }
own=$(press_enter | timeout 60 script -qfec "'$WINE64' '$WINBUILD/tolvane.exe'; echo ended \$?" \
  /dev/null | tr -d '\r' || true)
shared=$(timeout 60 "$WINE64" cmd /c "$(windows_path "$WINBUILD/tolvane.exe")" </dev/null | tr -d '\r')
if ! grep -q "Press Enter to close this window\." <<<"$own" || ! grep -q "^ended 0$" <<<"$own" ||
  ! grep -q "^USAGE:$" <<<"$shared" || grep -q "Press Enter" <<<"$shared"; then
  echo "tolvane.exe did not tell a console of its own from a shared one" >&2
  exit 1
fi
echo "tolvane.exe waits for Enter on a console of its own, and only there."
