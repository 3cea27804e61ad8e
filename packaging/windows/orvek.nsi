; Orvek's installer for 64-bit Windows: a per-user install with no
; administrator prompt. Built by scripts/windows with
;   makensis -DVERSAO=<version> -DORIGEM=<portable folder> -DSAIDA=<setup.exe> -DICONE=<orvek.ico> orvek.nsi
; /S installs with the defaults (and starts with Windows); the uninstaller's
; /S leaves the data folder and the token.
; A 64-bit installer, like the program (it also runs where 32-bit programs cannot).
Target amd64-unicode
!include "MUI2.nsh"
!include "WordFunc.nsh"

!ifndef VERSAO | ORIGEM | SAIDA
  !error "VERSAO, ORIGEM and SAIDA must be defined"
!endif
; The program's icon (made by the build from the tray's drawing), for the
; installer and the uninstaller too.
!ifndef ICONE
  !error "ICONE must name orvek.ico"
!endif
!define MUI_ICON "${ICONE}"
!define MUI_UNICON "${ICONE}"

!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Orvek"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"

Name "Orvek"
OutFile "${SAIDA}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\Orvek"
SetCompressor /SOLID lzma
VIProductVersion "${VERSAO}.0"
VIAddVersionKey /LANG=1046 "ProductName" "Orvek"
VIAddVersionKey /LANG=1046 "FileVersion" "${VERSAO}"
VIAddVersionKey /LANG=1046 "FileDescription" "Instalador do Orvek"
VIAddVersionKey /LANG=1046 "LegalCopyright" "Orvek"

!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\orvek.exe"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "PortugueseBR"

Var EstavaAberto

Section "Orvek" SecOrvek
  SectionIn RO
  ; A copy still running is ended first, and awaited (--sair returns once it
  ; has ended: 0; nothing running: 1; still running after 10 s: 3), so no
  ; file is replaced under it. The second's pause is for a copy of an older
  ; version, whose --sair does not wait.
  StrCpy $EstavaAberto 0
  IfFileExists "$INSTDIR\orvek.exe" 0 copia_fechada
    ExecWait '"$INSTDIR\orvek.exe" --sair' $0
    StrCmp $0 "3" 0 +3
      MessageBox MB_ICONSTOP "O Orvek aberto não fechou. Feche-o pelo Gerenciador de Tarefas e instale de novo." /SD IDOK
      Abort
    StrCmp $0 "0" 0 +2
      StrCpy $EstavaAberto 1
    Sleep 1000
  copia_fechada:
  SetOutPath "$INSTDIR"
  File /r "${ORIGEM}\*.*"
  WriteUninstaller "$INSTDIR\Desinstalar.exe"
  CreateShortcut "$SMPROGRAMS\Orvek.lnk" "$INSTDIR\orvek.exe" "" "$INSTDIR\orvek.exe" 0
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayName" "Orvek"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayVersion" "${VERSAO}"
  WriteRegStr HKCU "${UNINST_KEY}" "Publisher" "Orvek"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\orvek.exe"
  WriteRegStr HKCU "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINST_KEY}" "UninstallString" '"$INSTDIR\Desinstalar.exe"'
  WriteRegStr HKCU "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\Desinstalar.exe" /S'
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoRepair" 1
SectionEnd

Section "Iniciar com o Windows" SecIniciar
  WriteRegStr HKCU "${RUN_KEY}" "Orvek" '"$INSTDIR\orvek.exe"'
SectionEnd

; A silent install (an upgrade pushed to the PC) starts again the Orvek it
; ended, so watching does not stop until the next logon. (An install with
; its pages offers to start it on the last one.)
Section "-Reabrir"
  IfSilent 0 +3
  StrCmp $EstavaAberto 1 0 +2
    Exec '"$INSTDIR\orvek.exe"'
SectionEnd

Section "un.Orvek"
  SectionIn RO
  ExecWait '"$INSTDIR\orvek.exe" --sair' $0  ; returns once the running copy has ended
  StrCmp $0 "3" 0 +3
    MessageBox MB_ICONSTOP "O Orvek aberto não fechou. Feche-o pelo Gerenciador de Tarefas e desinstale de novo." /SD IDOK
    Abort
  DeleteRegValue HKCU "${RUN_KEY}" "Orvek"
  Delete "$SMPROGRAMS\Orvek.lnk"
  ; A copy that has just let go of its lock may still be ending, its
  ; orvek.exe in use for a moment: tried again for up to 10 s.
  StrCpy $1 0
  apagar:
    RMDir /r "$INSTDIR"
    IfFileExists "$INSTDIR\orvek.exe" 0 apagado
    IntOp $1 $1 + 1
    IntCmp $1 20 apagado
    Sleep 500
    Goto apagar
  apagado:
  DeleteRegKey HKCU "${UNINST_KEY}"
SectionEnd

; Off unless chosen: the payments already seen and the token stay for a
; later install.
Section /o "un.Apagar também os dados e o token" UnDados
  ; The token's credential is named after the data folder, as the program
  ; names it: "ORVEK:token:" and the folder with forward slashes.
  ${WordReplace} "$APPDATA\ORVEK" "\" "/" "+" $R0
  System::Call 'advapi32::CredDeleteW(w "ORVEK:token:$R0", i 1, i 0) i .r1'
  RMDir /r "$APPDATA\ORVEK"
SectionEnd
