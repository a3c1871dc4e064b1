; A per-user installer of the window and the command line for Windows: no
; administrator rights, a Start-menu entry that opens the window, and an
; uninstaller. The command line stays beside it for scripts.
; scripts/build-windows.sh passes VERSION, STAGING (the folder with the files)
; and OUTFILE.
Unicode true
SetCompressor /SOLID lzma

!define PRODUCT "Site Assessment"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\SiteAssessmentCli"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Install"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "${STAGING}/site-assessment.exe"
  File "${STAGING}/site-assessment-cli.exe"
  File "${STAGING}/app_logo.png"
  File "${STAGING}/orvantis_logo_header.png"
  File "${STAGING}/reading-results.md"
  File "${STAGING}/README.md"
  File "${STAGING}/windows.md"
  SetOutPath "$INSTDIR\licenses"
  File "${STAGING}/licenses/*.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\site-assessment.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\Uninstall ${PRODUCT}.lnk" "$INSTDIR\uninstall.exe"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} ${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\Uninstall ${PRODUCT}.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"
  ; Only what the installer put there: reports saved in Documents stay.
  Delete "$INSTDIR\site-assessment.exe"
  Delete "$INSTDIR\site-assessment-cli.exe"
  Delete "$INSTDIR\app_logo.png"
  Delete "$INSTDIR\orvantis_logo_header.png"
  Delete "$INSTDIR\reading-results.md"
  Delete "$INSTDIR\README.md"
  Delete "$INSTDIR\windows.md"
  Delete "$INSTDIR\licenses\*.txt"
  RMDir "$INSTDIR\licenses"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
