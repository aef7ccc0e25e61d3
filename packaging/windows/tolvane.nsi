; The installer of tolvane for 64-bit Windows, made with makensis by
; scripts/release.sh:
;   makensis -DVERSION=X.Y.Z -DSTAGE=FOLDER -DOUTFILE=FILE packaging/windows/tolvane.nsi
; FOLDER holds tolvane.exe, README.txt, LICENSE.txt and tolvane_path.exe.
;
; It installs for the current user alone and needs no administrator rights:
; the program into %LOCALAPPDATA%\Programs\tolvane, that folder on the
; user's PATH, a Start-menu entry that opens a Command Prompt in the Music
; folder with tolvane's usage, and an uninstaller in Apps & Features.
; Everything it writes in the registry is below HKCU. /S installs and
; uninstalls without a window; a newer version installs over an older one.
;
; The PATH is edited by tolvane_path.exe, unpacked for the run alone: the
; installer's own strings hold 1024 characters, and a PATH read into one
; would be written back cut.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestSupportedOS all
ManifestDPIAware true

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define UninstallKey "Software\Microsoft\Windows\CurrentVersion\Uninstall\tolvane"
!define Publisher "the tolvane developers"

Name "tolvane ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\tolvane"
; An installed version is replaced where it is.
InstallDirRegKey HKCU "${UninstallKey}" "InstallLocation"
BrandingText "tolvane ${VERSION}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "tolvane"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "tolvane ${VERSION} Setup"
VIAddVersionKey /LANG=1033 "CompanyName" "${Publisher}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (C) ${Publisher}. GNU GPL version 3 or later."

!define MUI_ABORTWARNING
!define MUI_DIRECTORYPAGE_TEXT_TOP "tolvane is installed for you alone and needs no administrator rights. The installer also adds it to your PATH, so that a Command Prompt finds it by its name, and to the Start menu."
!define MUI_FINISHPAGE_TEXT_LARGE
!define MUI_FINISHPAGE_TEXT "tolvane is installed in $INSTDIR and on your PATH.$\r$\n$\r$\nDrop a disc folder or a disc image onto tolvane.exe, or choose tolvane in the Start menu for a Command Prompt in your Music folder and type: tolvane SOURCE TARGET -r"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README.txt"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Show the README"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
  SetShellVarContext current
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section "tolvane"
  ; An earlier installation in another folder is removed first, so that
  ; one installation remains.
  ReadRegStr $0 HKCU "${UninstallKey}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} $0 != $INSTDIR
  ${AndIf} ${FileExists} "$0\uninstall.exe"
    ExecWait '"$0\uninstall.exe" /S _?=$0'
    Delete "$0\uninstall.exe"
    RMDir "$0"
  ${EndIf}

  SetOutPath "$INSTDIR"
  File "${STAGE}/tolvane.exe"
  File "${STAGE}/README.txt"
  File "${STAGE}/LICENSE.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  InitPluginsDir
  File "/oname=$PLUGINSDIR\tolvane_path.exe" "${STAGE}/tolvane_path.exe"
  nsExec::ExecToLog '"$PLUGINSDIR\tolvane_path.exe" add "$INSTDIR"'
  Pop $1
  ${If} $1 != 0
    MessageBox MB_ICONEXCLAMATION|MB_OK "tolvane could not be put on your PATH. It works all the same; start it by its full path: $INSTDIR\tolvane.exe" /SD IDOK
  ${EndIf}

  ; A Command Prompt in the user's Music folder running the installed
  ; program by its full path, which shows the usage. The shortcut starts in
  ; $OUTDIR, set without making the folder.
  StrCpy $OUTDIR "$MUSIC"
  CreateShortcut "$SMPROGRAMS\tolvane.lnk" "$WINDIR\System32\cmd.exe" \
      '/k ""$INSTDIR\tolvane.exe""' "$INSTDIR\tolvane.exe" 0 SW_SHOWNORMAL "" \
      "Convert Yamaha A-series sampler CD-ROMs to WAV files"
  StrCpy $OUTDIR "$INSTDIR"

  WriteRegStr HKCU "${UninstallKey}" "DisplayName" "tolvane"
  WriteRegStr HKCU "${UninstallKey}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UninstallKey}" "Publisher" "${Publisher}"
  WriteRegStr HKCU "${UninstallKey}" "DisplayIcon" "$INSTDIR\tolvane.exe"
  WriteRegStr HKCU "${UninstallKey}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UninstallKey}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UninstallKey}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UninstallKey}" "NoModify" 1
  WriteRegDWORD HKCU "${UninstallKey}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $2 $3 $4
  WriteRegDWORD HKCU "${UninstallKey}" "EstimatedSize" $2
SectionEnd

Section "Uninstall"
  InitPluginsDir
  File "/oname=$PLUGINSDIR\tolvane_path.exe" "${STAGE}/tolvane_path.exe"
  nsExec::ExecToLog '"$PLUGINSDIR\tolvane_path.exe" remove "$INSTDIR"'
  Pop $1

  Delete "$INSTDIR\tolvane.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: whatever the user put there stays.
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\tolvane.lnk"
  DeleteRegKey HKCU "${UninstallKey}"
SectionEnd
