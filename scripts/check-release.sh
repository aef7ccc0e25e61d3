#!/usr/bin/env bash
# Checks the release that scripts/release.sh makes of the committed tree
# (HEAD), in build-check-release/:
#   ./scripts/check-release.sh
# - two runs in two fresh clones, in different folders, time zones and
#   umasks and at different times, give the same bytes in every artifact;
# - the zip holds tolvane.exe, README.txt and LICENSE.txt, the texts with
#   CR LF line ends; tolvane.exe's version resource and manifest as read
#   back from the file;
# - the installer under Wine, in a fresh prefix of its own: installed with
#   /S, then a build with a higher version (a scratch clone with the
#   version raised) over it, then uninstalled, first with no PATH of the
#   user's, then with a PATH of 3,000 characters that names the folder
#   through %LOCALAPPDATA% and the first version in another folder; on the
#   way, the installer and the uninstaller while the installed tolvane.exe
#   runs, the older version over the newer, the same version again, and the
#   Send To and desktop shortcuts.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

need_packages git unzip binutils-mingw-w64-x86-64 wine wine64
CHECK="$TOP/build-check-release"
COMMIT=$(git -C "$TOP" rev-parse --verify HEAD)

fail() {
  echo "check-release: $*" >&2
  exit 1
}

# clone_commit DIR: a fresh clone of the commit checked out in DIR (the
# commit fetched as HEAD, should no branch hold it).
clone_commit() {
  git clone -q --no-checkout "$TOP" "$1" && git -C "$1" fetch -q "$TOP" HEAD &&
    git -C "$1" checkout -q --detach "$COMMIT"
}
# release_in DIR ZONE UMASK: the release made in a fresh clone in DIR with
# the time zone and umask given.
release_in() {
  (umask "$3" && clone_commit "$1" && TZ=$2 "$1/scripts/release.sh")
}
rm -rf "$CHECK"
ONE="$CHECK/one/tolvane"
TWO="$CHECK/two/a longer/path/tolvane-again"
run_step "Making the release in $ONE (TZ America/Los_Angeles)" \
  release_in "$ONE" America/Los_Angeles 022
run_step "Making it again in $TWO (TZ Asia/Kolkata)" release_in "$TWO" Asia/Kolkata 077

# Every artifact the same, byte for byte, and the sums right.
[ "$(ls "$ONE/dist")" = "$(ls "$TWO/dist")" ] || fail "the two runs made different files"
for file in "$ONE"/dist/*; do
  cmp "$file" "$TWO/dist/${file##*/}" || fail "${file##*/} differs between the two runs"
done
(cd "$ONE/dist" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match"
VERSION=$(project_version "$ONE")
for file in "tolvane-$VERSION-windows-x64.zip" "tolvane-$VERSION-setup.exe" \
  "tolvane_${VERSION}_amd64.deb" "tolvane-$VERSION.tar.gz"; do
  grep -q "^[0-9a-f]\{64\}  $file\$" "$ONE/dist/SHA256SUMS" || fail "SHA256SUMS lacks $file"
done
echo "Two runs give the same $(($(wc -l <"$ONE/dist/SHA256SUMS"))) artifacts and SHA256SUMS"

# The zip: its members, the texts in CR LF and nothing but.
ZIP="$ONE/dist/tolvane-$VERSION-windows-x64.zip"
[ "$(unzip -Z1 "$ZIP" | tr '\n' ' ')" = "tolvane.exe README.txt LICENSE.txt " ] ||
  fail "the zip holds: $(unzip -Z1 "$ZIP" | tr '\n' ' ')"
UNZIPPED="$CHECK/unzipped"
unzip -q "$ZIP" -d "$UNZIPPED"
for text in README.txt LICENSE.txt; do
  [ "$(tr -d -c '\n' <"$UNZIPPED/$text" | wc -c)" -gt 10 ] || fail "$text is nearly empty"
  # Every line ends in CR LF, the last one too, and no CR stands alone.
  [ "$(grep -c $'\r$' "$UNZIPPED/$text")" = "$(wc -l <"$UNZIPPED/$text")" ] &&
    [ "$(tail -c 2 "$UNZIPPED/$text" | od -An -tx1 | tr -d ' ')" = 0d0a ] &&
    [ "$(tr -d -c '\r' <"$UNZIPPED/$text" | wc -c)" = "$(wc -l <"$UNZIPPED/$text")" ] ||
    fail "$text does not end every line in CR LF"
done
grep -q "^tolvane $VERSION for Windows"$'\r$' "$UNZIPPED/README.txt" ||
  fail "README.txt does not name its version"
cmp "$UNZIPPED/LICENSE.txt" <(sed 's/$/\r/' "$ONE/LICENSE") || fail "LICENSE.txt is not LICENSE"

# The version resource and the manifest, read back from tolvane.exe.
RESOURCES=$(x86_64-w64-mingw32-windres -i "$UNZIPPED/tolvane.exe" -O rc)
IFS=. read -r MAJOR MINOR PATCH <<<"$VERSION"
EXPECTED_VERSIONINFO="1 VERSIONINFO
 FILEVERSION $MAJOR, $MINOR, $PATCH, 0
 PRODUCTVERSION $MAJOR, $MINOR, $PATCH, 0
 FILEFLAGSMASK 0x3f
 FILEOS 0x40004
 FILETYPE 0x1
BEGIN
  BLOCK \"StringFileInfo\"
  BEGIN
    BLOCK \"040904B0\"
    BEGIN
      VALUE \"CompanyName\", \"the tolvane developers\"
      VALUE \"FileDescription\", \"tolvane: Yamaha A-series sampler CD-ROMs to WAV files\"
      VALUE \"FileVersion\", \"$VERSION\"
      VALUE \"InternalName\", \"tolvane\"
      VALUE \"LegalCopyright\", \"Copyright (C) the tolvane developers. GNU GPL version 3 or later.\"
      VALUE \"OriginalFilename\", \"tolvane.exe\"
      VALUE \"ProductName\", \"tolvane\"
      VALUE \"ProductVersion\", \"$VERSION\"
    END
  END
  BLOCK \"VarFileInfo\"
  BEGIN
    VALUE \"Translation\", 0x409, 1200
  END
END"
VERSIONINFO=$(sed -n '/^1 VERSIONINFO$/,/^END$/p' <<<"$RESOURCES")
[ "$VERSIONINFO" = "$EXPECTED_VERSIONINFO" ] ||
  fail "tolvane.exe's version resource reads:"$'\n'"$VERSIONINFO"
# The one manifest (resource 1 of type 24), as the loader reads it.
MANIFEST=$(sed -n '/^1 24 /,/^END$/p' <<<"$RESOURCES")
[ "$(grep -c '^1 24 ' <<<"$RESOURCES")" = 1 ] || fail "tolvane.exe has no manifest, or two"
for line in '<requestedExecutionLevel level=""asInvoker"" uiAccess=""false""/>' \
  '<supportedOS Id=""{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}""/>' \
  '<ws2:longPathAware>true</ws2:longPathAware>' \
  "<assemblyIdentity type=\"\"win32\"\" name=\"\"tolvane\"\" version=\"\"$VERSION.0\"\""; do
  grep -qF "$line" <<<"$MANIFEST" || fail "tolvane.exe's manifest lacks $line"
done
echo "The zip holds tolvane.exe, README.txt and LICENSE.txt in CR LF; tolvane.exe $VERSION has its version resource and manifest"

# What the installer asks for that Wine does not enforce: no elevation,
# and nothing written outside HKCU.
SETUP="$ONE/dist/tolvane-$VERSION-setup.exe"
grep -aq 'requestedExecutionLevel level="asInvoker"' "$SETUP" ||
  fail "the installer does not run as the user who starts it"
! grep -E '^\s*(Write|Delete)Reg' "$TOP/packaging/windows/tolvane.nsi" | grep -v ' HKCU ' ||
  fail "the installer writes outside HKCU"

# The higher version: a scratch clone with the version raised, committed.
NEWER_VERSION="$MAJOR.$MINOR.$((PATCH + 1))"
NEWER="$CHECK/newer/tolvane"
newer_release() {
  clone_commit "$NEWER" &&
    sed -i "s/^project(tolvane VERSION $VERSION /project(tolvane VERSION $NEWER_VERSION /" \
      "$NEWER/CMakeLists.txt" &&
    git -C "$NEWER" -c user.name=check -c user.email=check@localhost commit -q -a \
      -m "Version $NEWER_VERSION" &&
    "$NEWER/scripts/release.sh" --windows
}
run_step "Making the installer of version $NEWER_VERSION" newer_release
NEWER_SETUP="$NEWER/dist/tolvane-$NEWER_VERSION-setup.exe"

# Wine in a fresh prefix, its services started once outside the captured
# commands below, whose pipes they would otherwise hold open.
use_wine "$CHECK/wine"
USER=${USER:-$(id -un)}
# Wine makes the user's Desktop and Music folders links to $HOME: the
# installer's desktop shortcut would land in the home folder of whoever
# runs this. They become folders of the prefix's own first.
own_folders() {
  local folder
  for folder in "$WINEPREFIX/drive_c/users/$USER/"{Desktop,Music}; do
    if [ -L "$folder" ]; then rm "$folder" && mkdir "$folder"; fi
  done
}
start_wine() { boot_wine && own_folders && keep_wine 'HKCU\Environment'; }
run_step "Starting Wine in a fresh prefix" start_wine

wine_text() { "$WINE64" "$@" </dev/null 2>/dev/null | tr -d '\r'; }
unix_path() { wine_text winepath -u "$1"; }
# The value of HKCU\Environment\Path as TYPE:VALUE, empty when there is none.
user_path() {
  wine_text reg query 'HKCU\Environment' /v Path |
    sed -n 's/^    Path    \(REG_[A-Z_]*\)    /\1:/p'
}
UNINSTALL_KEY='Software\Microsoft\Windows\CurrentVersion\Uninstall\tolvane'
LOCAL_APP_DATA=$(wine_text cmd /c 'echo %LOCALAPPDATA%')
START_MENU=$(unix_path "$(wine_text cmd /c 'echo %APPDATA%')\\Microsoft\\Windows\\Start Menu\\Programs")
MUSIC=$(wine_text reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders' \
  /v 'My Music' | sed -n 's/^    My Music    REG_SZ    //p')
DEFAULT_DIR="$LOCAL_APP_DATA\\Programs\\tolvane"
SEND_TO_LINK="$(unix_path "$(wine_text cmd /c 'echo %APPDATA%')\\Microsoft\\Windows\\SendTo")/tolvane (convert to WAV).lnk"
DESKTOP_LINK="$WINEPREFIX/drive_c/users/$USER/Desktop/tolvane.lnk"
[ ! -L "${DESKTOP_LINK%/*}" ] || fail "the Desktop folder is still a link"

# install_status SETUP [FOLDER]: runs the installer silently, to its end,
# as a user would type it in a Command Prompt (/D= comes last, unquoted,
# and may hold blanks), and prints its exit status.
install_status() {
  (cd "$(dirname "$1")" && "$WINE64" cmd /c "${1##*/} /S${2:+ /D=$2}" </dev/null >/dev/null 2>&1) &&
    echo 0 || echo $?
}
install() { [ "$(install_status "$@")" = 0 ] || fail "the installer of $1 failed"; }

# uninstall FOLDER: runs the uninstaller there silently. It copies itself
# to %TEMP% and runs from there, so its end is when every process of the
# prefix has ended; the server is started again afterwards.
uninstall() {
  wineserver -k
  "$WINE64" "$1\\uninstall.exe" /S </dev/null >/dev/null 2>&1 || fail "the uninstaller failed"
  keep_wine 'HKCU\Environment' >/dev/null
}

# check_installed FOLDER VERSION: one installation of VERSION in FOLDER.
check_installed() {
  local dir=$1 version=$2 unix entry
  unix=$(unix_path "$dir")
  [ "$(ls "$unix" | tr '\n' ' ')" = "LICENSE.txt README.txt tolvane.exe uninstall.exe " ] ||
    fail "installed in $dir: $(ls "$unix" | tr '\n' ' ')"
  entry=$(wine_text reg query "HKCU\\$UNINSTALL_KEY")
  for value in "DisplayName    REG_SZ    tolvane" "DisplayVersion    REG_SZ    $version" \
    "Publisher    REG_SZ    the tolvane developers" "InstallLocation    REG_SZ    $dir" \
    "UninstallString    REG_SZ    \"$dir\\uninstall.exe\""; do
    grep -qxF "    $value" <<<"$entry" || fail "the uninstall entry lacks $value: $entry"
  done
  # Wine keeps HKLM in system.reg: nothing of tolvane's is there.
  ! grep -qi tolvane "$WINEPREFIX/system.reg" || fail "the installer wrote to HKLM"
  # The Start-menu entry: a Command Prompt in the Music folder running the
  # program by its full path.
  local link="$START_MENU/tolvane.lnk"
  [ -f "$link" ] || fail "no Start-menu entry"
  strings "$link" | grep -qxF 'C:\windows\System32\cmd.exe' || fail "the entry does not start cmd.exe"
  strings -el "$link" | grep -qF "/k \"\"$dir\\tolvane.exe\"\"" ||
    fail "the entry does not run $dir\\tolvane.exe"
  strings -el "$link" | grep -qxF "$MUSIC" || fail "the entry does not start in $MUSIC"
  # Send To and the desktop: shortcuts to the program, to drop discs on.
  for link in "$SEND_TO_LINK" "$DESKTOP_LINK"; do
    strings "$link" 2>/dev/null | grep -qxF "$dir\\tolvane.exe" || fail "$link does not run $dir\\tolvane.exe"
  done
}

# hold_running FOLDER: the tolvane.exe installed in FOLDER runs on a
# console of its own, as a window of things dropped onto it, and waits
# for Enter until let_go.
hold_running() {
  rm -f "$CHECK/enter" "$CHECK/running.log" && mkfifo "$CHECK/enter"
  script -qfec "'$WINE64' '$(unix_path "$1")/tolvane.exe'" "$CHECK/running.log" \
    <"$CHECK/enter" >/dev/null 2>&1 &
  RUNNING=$!
  exec 3>"$CHECK/enter"
  for _ in $(seq 120); do
    grep -q 'Press Enter' "$CHECK/running.log" 2>/dev/null && return 0
    sleep 0.5
  done
  fail "the installed tolvane.exe did not start"
}
let_go() { printf '\r' >&3 && exec 3>&- && wait "$RUNNING"; }

check_removed() {
  local dir=$1
  [ ! -e "$(unix_path "$dir")" ] || fail "$dir is left after uninstalling"
  [ ! -e "$START_MENU/tolvane.lnk" ] || fail "the Start-menu entry is left after uninstalling"
  ! "$WINE64" reg query "HKCU\\$UNINSTALL_KEY" </dev/null >/dev/null 2>&1 ||
    fail "the uninstall entry is left after uninstalling"
  [ ! -e "$SEND_TO_LINK" ] && [ ! -e "$DESKTOP_LINK" ] || fail "a shortcut is left after uninstalling"
}

# With no PATH of the user's: installed, found by its name, replaced by the
# newer version in place, uninstalled with the PATH value gone again.
[ -z "$(user_path)" ] || fail "a fresh prefix has a user PATH: $(user_path)"
install "$SETUP"
check_installed "$DEFAULT_DIR" "$VERSION"
[ "$(user_path)" = "REG_EXPAND_SZ:$DEFAULT_DIR" ] || fail "the user's PATH is $(user_path)"
[ "$(cd / && wine_text cmd /c tolvane --version)" = "tolvane $VERSION" ] ||
  fail "cmd /c tolvane --version does not find tolvane $VERSION"
# While the program runs, neither the newer installer nor the uninstaller
# changes anything, and both say so.
hold_running "$DEFAULT_DIR"
[ "$(install_status "$NEWER_SETUP")" = 2 ] ||
  fail "the newer installer did not refuse while tolvane.exe runs"
status=0
"$WINE64" "$DEFAULT_DIR\\uninstall.exe" /S "_?=$DEFAULT_DIR" </dev/null >/dev/null 2>&1 || status=$?
[ "$status" = 2 ] || fail "the uninstaller did not refuse while tolvane.exe runs ($status)"
let_go
check_installed "$DEFAULT_DIR" "$VERSION"
cmp "$(unix_path "$DEFAULT_DIR")/tolvane.exe" "$ONE/build-release/stage/tolvane.exe" ||
  fail "tolvane.exe was replaced while it ran"
install "$NEWER_SETUP"
check_installed "$DEFAULT_DIR" "$NEWER_VERSION"
cmp "$(unix_path "$DEFAULT_DIR")/tolvane.exe" "$NEWER/build-release/stage/tolvane.exe" ||
  fail "the newer version did not replace tolvane.exe"
[ "$(user_path)" = "REG_EXPAND_SZ:$DEFAULT_DIR" ] || fail "the user's PATH is $(user_path)"
[ "$(cd / && wine_text cmd /c tolvane --version)" = "tolvane $NEWER_VERSION" ] ||
  fail "cmd /c tolvane --version does not find tolvane $NEWER_VERSION"
# The older version refuses, wherever it is pointed.
for dir in "" 'C:\Programs\tolvane older'; do
  [ "$(install_status "$SETUP" "$dir")" = 3 ] || fail "the older installer did not refuse (${dir:-its folder})"
done
check_installed "$DEFAULT_DIR" "$NEWER_VERSION"
[ ! -e "$(unix_path 'C:\Programs\tolvane older')" ] || fail "the older installer made its folder"
# The entry this installation added goes in whichever form it is written.
"$WINE64" reg add 'HKCU\Environment' /v Path /t REG_EXPAND_SZ /d '%LOCALAPPDATA%\Programs\tolvane' \
  /f </dev/null >/dev/null 2>&1
uninstall "$DEFAULT_DIR"
check_removed "$DEFAULT_DIR"
[ -z "$(user_path)" ] || fail "the user's PATH is left as $(user_path)"
echo "Installed $VERSION, $NEWER_VERSION over it (not while $VERSION ran), not $VERSION over $NEWER_VERSION, uninstalled: files, Start menu, Send To, desktop, Apps & Features and PATH"

# A PATH of 3,000 characters, beyond any string of the installer's own,
# with variables that must stay unexpanded, one of them in an entry that
# names the default folder. The first version goes into a folder of its
# own, the newer one into the default folder, which takes the first one's
# place and finds itself on the PATH already: it adds no second entry,
# and its uninstaller leaves the user's.
LONG_PATH='%USERPROFILE%\bin;%LOCALAPPDATA%\Programs\tolvane'
for ((i = 0; ${#LONG_PATH} < 3000; i++)); do LONG_PATH+=";C:\\Tools\\Folder $i"; done
OTHER_DIR='C:\Programs\tolvane old'
"$WINE64" reg add 'HKCU\Environment' /v Path /t REG_EXPAND_SZ /d "$LONG_PATH" /f </dev/null \
  >/dev/null 2>&1
install "$SETUP" "$OTHER_DIR"
check_installed "$OTHER_DIR" "$VERSION"
[ "$(user_path)" = "REG_EXPAND_SZ:$LONG_PATH;$OTHER_DIR" ] || fail "the long PATH was not kept whole"
install "$NEWER_SETUP" "$DEFAULT_DIR"
check_installed "$DEFAULT_DIR" "$NEWER_VERSION"
[ ! -e "$(unix_path "$OTHER_DIR")" ] || fail "the earlier installation in $OTHER_DIR is left"
[ "$(user_path)" = "REG_EXPAND_SZ:$LONG_PATH" ] ||
  fail "the long PATH was not kept whole by the newer version: $(user_path)"
# The same version installs again.
install "$NEWER_SETUP"
check_installed "$DEFAULT_DIR" "$NEWER_VERSION"
uninstall "$DEFAULT_DIR"
check_removed "$DEFAULT_DIR"
[ "$(user_path)" = "REG_EXPAND_SZ:$LONG_PATH" ] || fail "uninstalling changed the user's PATH"
echo "A PATH of ${#LONG_PATH} characters that names the folder through %LOCALAPPDATA% stays whole through three installs and the uninstall, without a second entry"
