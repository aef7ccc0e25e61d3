; The installer of tolvane for 64-bit Windows, made with makensis by
; scripts/release.sh:
;   makensis -DVERSION=X.Y.Z -DSTAGE=FOLDER -DOUTFILE=FILE packaging/windows/tolvane.nsi
; FOLDER holds tolvane.exe, README.txt, LICENSE.txt and tolvane_path.exe.
;
; It installs for the current user alone and needs no administrator rights:
; the program into %LOCALAPPDATA%\Programs\tolvane, that folder on the
; user's PATH, a Start-menu entry that opens a Command Prompt in the Music
; folder with tolvane's usage, an entry "tolvane (convert to WAV)" in the
; user's Send To menu, a shortcut on the desktop to drop discs on (offered
; on the finish page; /S makes it), and an uninstaller in Apps & Features.
; Everything it writes in the registry is below HKCU. /S installs and
; uninstalls without a window. A newer version or the same one installs
; over the installed one; an older one refuses (/S: exit status 3). While
; the installed tolvane.exe runs, neither the installer nor the uninstaller
; changes anything (/S: exit status 2).
;
; The PATH is edited by tolvane_path.exe, unpacked for the run alone: the
; installer's own strings hold 1024 characters, and a PATH read into one
; would be written back cut. The uninstall key records whether this
; installation added the PATH entry (PathAdded); the uninstaller takes it
; out only then.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestSupportedOS all
ManifestDPIAware true

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WordFunc.nsh

!define UninstallKey "Software\Microsoft\Windows\CurrentVersion\Uninstall\tolvane"
!define Publisher "the tolvane developers"
!define SendToLink "$SENDTO\tolvane (convert to WAV).lnk"
!define DesktopLink "$DESKTOP\tolvane.lnk"
; tolvane_path.exe's exit status when the PATH was as asked already.
!define PathUnchanged 2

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
!define MUI_FINISHPAGE_TEXT "tolvane is installed in $INSTDIR and on your PATH.$\r$\n$\r$\nDrop a disc folder, a disc image or the CD drive onto the tolvane shortcut on your desktop, or right-click it and choose Send to > tolvane (convert to WAV). Or choose tolvane in the Start menu for a Command Prompt in your Music folder and type: tolvane SOURCE TARGET -r"
; The run slot makes the desktop shortcut: the README has the other.
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Put a tolvane shortcut on the desktop to drop discs on"
!define MUI_FINISHPAGE_RUN_FUNCTION MakeDesktopShortcut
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
  ; An older version never replaces a newer one, wherever /D= points: the
  ; versions are compared number by number.
  ReadRegStr $0 HKCU "${UninstallKey}" "DisplayVersion"
  ${If} $0 != ""
    ${VersionCompare} "${VERSION}" "$0" $1
    ${If} $1 == 2
      MessageBox MB_ICONSTOP|MB_OK "tolvane $0 is installed, a newer version than this installer's ${VERSION}. To install ${VERSION}, uninstall tolvane $0 first (Settings > Apps)." /SD IDOK
      SetErrorLevel 3
      Quit
    ${EndIf}
  ${EndIf}
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

; Waits until the program $R0, if it is there, can be replaced: a running
; tolvane.exe cannot be opened for writing (a sharing violation). Until it
; can, asks to close it and to retry; Cancel, or /S, ends the installer or
; uninstaller with exit status 2, nothing changed.
!macro WaitUntilReplaceable UN
Function ${UN}WaitUntilReplaceable
  ${IfNot} ${FileExists} "$R0"
    Return
  ${EndIf}
  retry:
  ClearErrors
  FileOpen $R1 "$R0" a
  ${IfNot} ${Errors}
    FileClose $R1
    Return
  ${EndIf}
  MessageBox MB_ICONEXCLAMATION|MB_RETRYCANCEL "tolvane is running ($R0): close its window, then choose Retry. Cancel leaves tolvane as it is." /SD IDCANCEL IDRETRY retry
  SetErrorLevel 2
  Quit
FunctionEnd
!macroend
!insertmacro WaitUntilReplaceable ""
!insertmacro WaitUntilReplaceable "un."

; A shortcut to tolvane.exe on the desktop, to drop discs on.
Function MakeDesktopShortcut
  CreateShortcut "${DesktopLink}" "$INSTDIR\tolvane.exe" "" "$INSTDIR\tolvane.exe" 0 \
      SW_SHOWNORMAL "" "Drop a disc folder, a disc image or the CD drive here to convert it to WAV files"
FunctionEnd

Section "tolvane"
  ; Nothing is changed while the installed program, or the one it would
  ; replace here, runs.
  ReadRegStr $0 HKCU "${UninstallKey}" "InstallLocation"
  StrCpy $R0 "$INSTDIR\tolvane.exe"
  Call WaitUntilReplaceable
  ${If} $0 != ""
    StrCpy $R0 "$0\tolvane.exe"
    Call WaitUntilReplaceable
  ${EndIf}

  ; Whether the PATH entry is this installation's: kept from an earlier
  ; one in this folder (one without the record took its entry out when
  ; uninstalled, and still does), else whether it is added below.
  StrCpy $5 0
  ${If} $0 == $INSTDIR
    ClearErrors
    ReadRegDWORD $5 HKCU "${UninstallKey}" "PathAdded"
    ${If} ${Errors}
      StrCpy $5 1
    ${EndIf}
  ${EndIf}

  ; An earlier installation in another folder is removed first, so that
  ; one installation remains.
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
  ${If} $1 == 0
    StrCpy $5 1
  ${ElseIf} $1 != ${PathUnchanged}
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
  ; Send To takes the items selected in Explorer to tolvane.exe as dropped.
  CreateDirectory "$SENDTO"
  CreateShortcut "${SendToLink}" "$INSTDIR\tolvane.exe" "" "$INSTDIR\tolvane.exe" 0 \
      SW_SHOWNORMAL "" "Convert Yamaha A-series sampler CD-ROMs to WAV files"
  ${If} ${Silent}
    Call MakeDesktopShortcut
  ${EndIf}

  WriteRegStr HKCU "${UninstallKey}" "DisplayName" "tolvane"
  WriteRegStr HKCU "${UninstallKey}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UninstallKey}" "Publisher" "${Publisher}"
  WriteRegStr HKCU "${UninstallKey}" "DisplayIcon" "$INSTDIR\tolvane.exe"
  WriteRegStr HKCU "${UninstallKey}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UninstallKey}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UninstallKey}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UninstallKey}" "NoModify" 1
  WriteRegDWORD HKCU "${UninstallKey}" "NoRepair" 1
  WriteRegDWORD HKCU "${UninstallKey}" "PathAdded" $5
  ${GetSize} "$INSTDIR" "/S=0K" $2 $3 $4
  WriteRegDWORD HKCU "${UninstallKey}" "EstimatedSize" $2
SectionEnd

Section "Uninstall"
  StrCpy $R0 "$INSTDIR\tolvane.exe"
  Call un.WaitUntilReplaceable

  ; The PATH entry goes only when this installation added it; one made
  ; by an installer that kept no record, which always took its entry out.
  ClearErrors
  ReadRegDWORD $2 HKCU "${UninstallKey}" "PathAdded"
  ${If} ${Errors}
  ${OrIf} $2 == 1
    InitPluginsDir
    File "/oname=$PLUGINSDIR\tolvane_path.exe" "${STAGE}/tolvane_path.exe"
    nsExec::ExecToLog '"$PLUGINSDIR\tolvane_path.exe" remove "$INSTDIR"'
    Pop $1
  ${EndIf}

  Delete "$INSTDIR\tolvane.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: whatever the user put there stays.
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\tolvane.lnk"
  Delete "${SendToLink}"
  Delete "${DesktopLink}"
  DeleteRegKey HKCU "${UninstallKey}"
SectionEnd
