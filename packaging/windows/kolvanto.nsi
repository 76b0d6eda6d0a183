; Installer of the Windows edition: per user, without administrator rights, into
; %LOCALAPPDATA%\Programs\Kolvanto, with a Start-menu shortcut and an uninstaller that leaves
; the family's data folder (%APPDATA%\mg.kolvanto.Kolvanto) in place.
;
; Built by cmake/windows.cmake (target `installer`), which defines VERSION, BUILD_DIR,
; APP_ID and OUT_FILE.

; A 64-bit installer for a 64-bit program (it also runs under a 64-bit-only Wine).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include "MUI2.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP_ID}"

Name "Kolvanto"
OutFile "${OUT_FILE}"
InstallDir "$LOCALAPPDATA\Programs\Kolvanto"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Kolvanto ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1036 "ProductName" "Kolvanto"
VIAddVersionKey /LANG=1036 "FileDescription" "Installation de Kolvanto"
VIAddVersionKey /LANG=1036 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1036 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1036 "CompanyName" "Kolvanto"
VIAddVersionKey /LANG=1036 "LegalCopyright" "Kolvanto"

!define MUI_ICON "${BUILD_DIR}\kolvanto.ico"
!define MUI_UNICON "${BUILD_DIR}\kolvanto.ico"
!define MUI_FINISHPAGE_RUN "$INSTDIR\kolvanto.exe"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "French"

Section "Kolvanto"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "${BUILD_DIR}\kolvanto.exe"
  File "${BUILD_DIR}\kolvanto-web.exe"
  File "${BUILD_DIR}\kolvanto.ico"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\Kolvanto.lnk" "$INSTDIR\kolvanto.exe" "" "$INSTDIR\kolvanto.ico" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Kolvanto"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Kolvanto"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kolvanto.ico"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The family's data folder is left alone; only the web window's own profile (caches) goes.
Section "Uninstall"
  SetShellVarContext current
  Delete "$SMPROGRAMS\Kolvanto.lnk"
  Delete "$INSTDIR\kolvanto.exe"
  Delete "$INSTDIR\kolvanto-web.exe"
  Delete "$INSTDIR\kolvanto.ico"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  RMDir /r "$LOCALAPPDATA\Kolvanto\EdgeProfile"
  RMDir "$LOCALAPPDATA\Kolvanto"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
