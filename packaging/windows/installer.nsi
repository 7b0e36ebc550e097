; The NSIS installer of the Windows program: installs for the current user (no elevation)
; into %LOCALAPPDATA%\BrambleDock, with a Start menu entry and an uninstaller.
;
; Built by packaging/windows/build-installers.sh:
;   makensis -DVERSION=0.1.1 -DSOURCE_DIR=<folder with the files> -DOUTPUT=<setup.exe> installer.nsi
;
; Arguments the program's updater gives it (and that a user may give it too):
;   /S            silent: no window at all
;   /P            passive: no question asked, the installation runs on its own
;   /UPDATE       the program is being updated: wait for its files to be free, then replace them
;   /R            start the program again once installed
;   /ARGS a b ... the program's arguments for that start: everything after /ARGS, as given

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "StrFunc.nsh"
${StrStr}

!ifndef VERSION
  !error "VERSION must be defined (makensis -DVERSION=x.y.z)"
!endif
!ifndef SOURCE_DIR
  !error "SOURCE_DIR must be defined"
!endif
!ifndef OUTPUT
  !define OUTPUT "BrambleDock-${VERSION}-setup.exe"
!endif

!define PRODUCT "BrambleDock"
!define IDENTIFIER "com.ashgrove.tidelark"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${IDENTIFIER}"

Name "${PRODUCT}"
OutFile "${OUTPUT}"
InstallDir "$LOCALAPPDATA\${PRODUCT}"
Icon "${SOURCE_DIR}\icon.ico"
UninstallIcon "${SOURCE_DIR}\icon.ico"
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "ashgrove"
VIAddVersionKey "FileDescription" "${PRODUCT} installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Var Relaunch
Var Update
Var ProgramArgs

Function .onInit
  SetShellVarContext current
  ${GetParameters} $0
  ${GetOptions} $0 "/P" $1
  ${IfNot} ${Errors}
    SetSilent silent
  ${EndIf}
  ${GetOptions} $0 "/UPDATE" $1
  ${IfNot} ${Errors}
    StrCpy $Update 1
  ${EndIf}
  ${GetOptions} $0 "/R" $1
  ${IfNot} ${Errors}
    StrCpy $Relaunch 1
  ${EndIf}
  ; Everything after "/ARGS " is handed to the program unchanged, quoting included.
  ${StrStr} $1 $0 "/ARGS"
  ${If} $1 != ""
    StrCpy $ProgramArgs $1 "" 5
    ; drop the one blank that separates /ARGS from the arguments
    StrCpy $2 $ProgramArgs 1
    ${If} $2 == " "
      StrCpy $ProgramArgs $ProgramArgs "" 1
    ${EndIf}
  ${EndIf}
  ; An update replaces the installed copy where it is.
  ReadRegStr $1 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $1 != ""
    StrCpy $INSTDIR $1
  ${EndIf}
FunctionEnd

; The program that started this installer ends right after; its file stays locked for a moment.
!macro ReplaceWhenFree FILE
  StrCpy $9 0
  ${Do}
    ClearErrors
    Delete "$INSTDIR\${FILE}"
    ${IfNot} ${FileExists} "$INSTDIR\${FILE}"
      ${Break}
    ${EndIf}
    IntOp $9 $9 + 1
    ${If} $9 > 120
      ${Break}
    ${EndIf}
    Sleep 250
  ${Loop}
  File "${SOURCE_DIR}\${FILE}"
!macroend

Section "Install"
  SetOutPath "$INSTDIR"
  SetOverwrite on
  !insertmacro ReplaceWhenFree "brambledock.exe"
  !insertmacro ReplaceWhenFree "WebView2Loader.dll"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\brambledock.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "ashgrove"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\brambledock.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1

  ${If} $Relaunch == 1
    Exec '"$INSTDIR\brambledock.exe" $ProgramArgs'
  ${EndIf}
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  Delete "$INSTDIR\brambledock.exe"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
