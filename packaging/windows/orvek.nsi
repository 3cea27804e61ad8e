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
  ; A copy still running is ended first, and awaited: --sair returns 0 once
  ; that very process has ended, 1 when none was running; anything else (3:
  ; still running after 10 s; 4: it did not answer; or --sair could not run)
  ; means a copy may still run, and no file is replaced under it: asked
  ; again, or, silent, stopped with the reason in the log. The second's pause
  ; is for a copy of an older version, whose --sair does not wait.
  StrCpy $EstavaAberto 0
  IfFileExists "$INSTDIR\orvek.exe" 0 copia_fechada
  fechar_copia:
    ClearErrors
    ExecWait '"$INSTDIR\orvek.exe" --sair' $0
    IfErrors 0 +2
      StrCpy $0 "não executado"
    StrCmp $0 "1" copia_fechada
    StrCmp $0 "0" 0 copia_aberta
      StrCpy $EstavaAberto 1
      Sleep 1000
      Goto copia_fechada
  copia_aberta:
    DetailPrint "O Orvek aberto não fechou (orvek.exe --sair: $0); nenhum arquivo foi substituído."
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "O Orvek aberto não fechou (código $0). Feche-o pelo Gerenciador de Tarefas e clique em Repetir." /SD IDCANCEL IDRETRY fechar_copia
    Abort "O Orvek aberto não fechou (orvek.exe --sair: $0): a instalação parou sem substituir nenhum arquivo."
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
  ; As the install: removed only once no copy runs (--sair: 0 or 1).
  fechar_copia_un:
    ClearErrors
    ExecWait '"$INSTDIR\orvek.exe" --sair' $0
    IfErrors 0 +2
      StrCpy $0 "não executado"
    StrCmp $0 "0" copia_fechada_un
    StrCmp $0 "1" copia_fechada_un
    DetailPrint "O Orvek aberto não fechou (orvek.exe --sair: $0); nada foi removido."
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "O Orvek aberto não fechou (código $0). Feche-o pelo Gerenciador de Tarefas e clique em Repetir." /SD IDCANCEL IDRETRY fechar_copia_un
    Abort "O Orvek aberto não fechou (orvek.exe --sair: $0): a desinstalação parou sem remover nada."
  copia_fechada_un:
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
