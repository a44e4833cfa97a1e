; The Windows installer of Loudwise, built by tools/windows.sh installer with Debian's makensis:
;   makensis -DVERSION=x.y.z -DSOURCE_DIR=<deployed folder> -DFILES_LIST=<uninstall list> \
;            -DSIZE_KB=<n> -DOUTFILE=<setup.exe> -DICON=<loudwise.ico> -DLICENSE_FILE=<LICENSE.txt> loudwise.nsi
;
; Per user by default, without administrator rights: %LOCALAPPDATA%\Programs\Loudwise, a Start-menu
; entry, an optional desktop shortcut, an uninstaller and an entry in Add/Remove Programs (HKCU).
; For all users (per machine, needs administrator rights): the component of that name, or /ALLUSERS.
; Silent: /S, with /DESKTOP for the desktop shortcut, /ALLUSERS, and /D=<folder> last.
; The uninstaller removes exactly the files it installed; the user's settings and logs in
; %APPDATA%\Loudwise stay.
;
; 64-bit installer (the amd64-unicode stub). Debian's nsis has no 64-bit plugins, so the script uses
; none: only built-in pages and instructions.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!include LogicLib.nsh
!include FileFunc.nsh

!define APP "Loudwise"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP}"
!define PER_USER_DIR "$LOCALAPPDATA\Programs\${APP}"
!define PER_MACHINE_DIR "$PROGRAMFILES64\${APP}"

Name "${APP} ${VERSION}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
RequestExecutionLevel user
InstallDir "${PER_USER_DIR}"
ShowInstDetails show
ShowUninstDetails show
BrandingText "${APP} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${APP}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "${APP} ${VERSION} setup"
VIAddVersionKey /LANG=0 "LegalCopyright" "the Loudwise authors, MIT License"

LoadLanguageFile "${NSISDIR}\Contrib\Language files\English.nlf"
LoadLanguageFile "${NSISDIR}\Contrib\Language files\German.nlf"
LoadLanguageFile "${NSISDIR}\Contrib\Language files\Polish.nlf"
; The system's language picks the installer's (no choosing dialog: that is a plugin).
LangString SEC_MAIN ${LANG_ENGLISH} "Loudwise (with ffmpeg)"
LangString SEC_MAIN ${LANG_GERMAN} "Loudwise (mit ffmpeg)"
LangString SEC_MAIN ${LANG_POLISH} "Loudwise (z ffmpeg)"
LangString SEC_DESKTOP ${LANG_ENGLISH} "Desktop shortcut"
LangString SEC_DESKTOP ${LANG_GERMAN} "Verknüpfung auf dem Desktop"
LangString SEC_DESKTOP ${LANG_POLISH} "Skrót na pulpicie"
LangString SEC_ALL_USERS ${LANG_ENGLISH} "For all users (administrator)"
LangString SEC_ALL_USERS ${LANG_GERMAN} "Für alle Benutzer (Administrator)"
LangString SEC_ALL_USERS ${LANG_POLISH} "Dla wszystkich (administrator)"
LangString NEEDS_ADMIN ${LANG_ENGLISH} "Installing for all users needs administrator rights. Start the setup as administrator, or install for yourself only."
LangString NEEDS_ADMIN ${LANG_GERMAN} "Die Installation für alle Benutzer braucht Administratorrechte. Starten Sie die Installation als Administrator oder installieren Sie nur für sich."
LangString NEEDS_ADMIN ${LANG_POLISH} "Instalacja dla wszystkich użytkowników wymaga uprawnień administratora. Uruchom instalator jako administrator albo zainstaluj tylko dla siebie."

LicenseData "${LICENSE_FILE}"
Page license
Page components
Page directory choose_folder
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Var MachineWide

; Per machine: the shell folders of all users, HKLM, Program Files (unless a folder was given).
Function use_machine_wide
  StrCpy $MachineWide 1
  ; Compared while $LOCALAPPDATA is still the user's: the all-users context changes it.
  ${If} $INSTDIR == "${PER_USER_DIR}"
    StrCpy $INSTDIR "${PER_MACHINE_DIR}"
  ${EndIf}
  SetShellVarContext all
FunctionEnd

Function use_per_user
  StrCpy $MachineWide 0
  SetShellVarContext current
  ${If} $INSTDIR == "${PER_MACHINE_DIR}"
    StrCpy $INSTDIR "${PER_USER_DIR}"
  ${EndIf}
FunctionEnd

!macro WRITE_UNINSTALL_ENTRY ROOT
  WriteRegStr ${ROOT} "${UNINSTALL_KEY}" "DisplayName" "${APP}"
  WriteRegStr ${ROOT} "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr ${ROOT} "${UNINSTALL_KEY}" "Publisher" "the Loudwise authors"
  WriteRegStr ${ROOT} "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\loudwise.exe"
  WriteRegStr ${ROOT} "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr ${ROOT} "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr ${ROOT} "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD ${ROOT} "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
  WriteRegDWORD ${ROOT} "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD ${ROOT} "${UNINSTALL_KEY}" "NoRepair" 1
!macroend

Section "!$(SEC_MAIN)" SecMain
  SectionIn RO
  ${If} $MachineWide == 1
    ; Without administrator rights HKLM refuses the write: stop before anything is copied.
    ClearErrors
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${APP}"
    ${If} ${Errors}
      MessageBox MB_ICONSTOP|MB_OK "$(NEEDS_ADMIN)" /SD IDOK
      Abort
    ${EndIf}
  ${EndIf}
  SetOutPath "$INSTDIR"
  File /r "${SOURCE_DIR}/*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "$SMPROGRAMS\${APP}.lnk" "$INSTDIR\loudwise.exe" "" "$INSTDIR\loudwise.exe" 0

  ; WriteRegStr takes no variable root.
  ${If} $MachineWide == 1
    !insertmacro WRITE_UNINSTALL_ENTRY HKLM
  ${Else}
    !insertmacro WRITE_UNINSTALL_ENTRY HKCU
  ${EndIf}
SectionEnd

Section /o "$(SEC_DESKTOP)" SecDesktop
  SetOutPath "$INSTDIR"
  CreateShortCut "$DESKTOP\${APP}.lnk" "$INSTDIR\loudwise.exe" "" "$INSTDIR\loudwise.exe" 0
SectionEnd

Section /o "$(SEC_ALL_USERS)" SecAllUsers
  ; Only a choice: choose_folder and .onInit act on it.
SectionEnd


Function .onInit
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/ALLUSERS" $R1
  ${IfNot} ${Errors}
    SectionSetFlags ${SecAllUsers} ${SF_SELECTED}
    Call use_machine_wide
  ${Else}
    Call use_per_user
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/DESKTOP" $R1
  ${IfNot} ${Errors}
    SectionSetFlags ${SecDesktop} ${SF_SELECTED}
  ${EndIf}
FunctionEnd

; The folder page follows the components page: its default follows the all-users choice.
Function choose_folder
  SectionGetFlags ${SecAllUsers} $R0
  IntOp $R0 $R0 & ${SF_SELECTED}
  ${If} $R0 == ${SF_SELECTED}
    Call use_machine_wide
  ${Else}
    Call use_per_user
  ${EndIf}
FunctionEnd

Function un.onInit
  ; Installed for all users when the machine's entry names this folder.
  ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $R0 == $INSTDIR
    StrCpy $MachineWide 1
    SetShellVarContext all
  ${Else}
    StrCpy $MachineWide 0
    SetShellVarContext current
  ${EndIf}
FunctionEnd

Section "Uninstall"
  !include "${FILES_LIST}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${APP}.lnk"
  Delete "$DESKTOP\${APP}.lnk"
  ${If} $MachineWide == 1
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ${Else}
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    RMDir "$LOCALAPPDATA\Programs"  ; made by the install when it was the first there; only if empty
  ${EndIf}
SectionEnd
