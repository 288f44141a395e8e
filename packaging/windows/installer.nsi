; The Windows installer of Quorvane, built on Debian by scripts/package-windows with NSIS (makensis), which defines:
;   VERSION      the program's version (major.minor.patch)
;   PROGRAM_DIR  the folder holding qv-desktop.exe and WebView2Loader.dll
;   ICON         the program's icon (.ico)
;   OUTFILE      the installer to write
; A per-user install (no administrator rights): the program under %LOCALAPPDATA%\Programs\Quorvane, a Start-menu
; shortcut, a start with the session (minimised to the notification area) and an "Apps & features" entry, all in the
; user's own registry. The user's data (%USERPROFILE%\.qv-desktop) is never touched by an install or an upgrade; the
; uninstaller removes it only when asked (its components page, or /REMOVEDATA with /S).
; A 64-bit installer for a 64-bit program (and Wine without 32-bit support runs it).
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WinMessages.nsh

!define PRODUCT "Quorvane"
!define PUBLISHER "Quorvane"
!define PROGRAM "qv-desktop.exe"
!define UNINSTALLER "uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvane"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
; The class of the hidden window each running copy answers the end of the session and a request to quit on.
!define RUNNING_COPY_CLASS "QuorvaneDesktopSession"
; The Evergreen WebView2 Runtime's client key: per machine in the 32-bit registry view, and per user.
!define WEBVIEW2_KEY "SOFTWARE\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define WEBVIEW2_PAGE "https://developer.microsoft.com/microsoft-edge/webview2/"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
; An upgrade goes where the earlier version is.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT} Desktop"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${PRODUCT} Desktop Setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${PROGRAM}"
!define MUI_FINISHPAGE_RUN_TEXT "Start ${PRODUCT} now"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Asks every running copy of this user's session to quit (each stops its capture and sync and closes its store
; first), waits for each to end, then waits until the program file can be replaced. Aborts when it cannot be: a copy
; still runs.
!macro CLOSE_RUNNING_COPIES prefix
Function ${prefix}CloseRunningCopies
    Push $0
    Push $1
    Push $2
    ${Do}
        FindWindow $0 "${RUNNING_COPY_CLASS}"
        ${If} $0 = 0
            ${Break}
        ${EndIf}
        DetailPrint "Asking the running ${PRODUCT} to quit"
        SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=60000
        ; The window goes with its process; a copy that does not end within a minute is left to the check below.
        StrCpy $1 0
        ${Do}
            System::Call "user32::IsWindow(p r0) i .r2"
            ${If} $2 = 0
            ${OrIf} $1 >= 600
                ${Break}
            ${EndIf}
            Sleep 100
            IntOp $1 $1 + 1
        ${Loop}
        ${If} $2 <> 0
            ${Break}
        ${EndIf}
    ${Loop}
    ; The file of a program that runs cannot be removed.
    StrCpy $1 0
    ${Do}
        ClearErrors
        ${IfNot} ${FileExists} "$INSTDIR\${PROGRAM}"
            ${Break}
        ${EndIf}
        Delete "$INSTDIR\${PROGRAM}"
        ${IfNot} ${Errors}
            ${Break}
        ${EndIf}
        IntOp $1 $1 + 1
        ${If} $1 < 100
            Sleep 200
        ${Else}
            MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
                "${PRODUCT} is still running and could not be asked to quit.$\n$\nQuit it (its icon in the notification area, then Quit) and choose Retry." \
                /SD IDCANCEL IDRETRY +2
            Abort "${PRODUCT} is still running: $INSTDIR\${PROGRAM} cannot be replaced."
            StrCpy $1 0
        ${EndIf}
    ${Loop}
    Pop $2
    Pop $1
    Pop $0
FunctionEnd
!macroend
!insertmacro CLOSE_RUNNING_COPIES ""
!insertmacro CLOSE_RUNNING_COPIES "un."

; Without the WebView2 Runtime the program cannot show its window. The install goes on (the runtime may be installed
; later, and the program says the same when it starts); the user is told where to get it.
Function CheckWebView2Runtime
    SetRegView 32
    ReadRegStr $0 HKLM "${WEBVIEW2_KEY}" "pv"
    SetRegView 64
    ${If} $0 == ""
    ${OrIf} $0 == "0.0.0.0"
        ReadRegStr $0 HKCU "${WEBVIEW2_KEY}" "pv"
    ${EndIf}
    ${If} $0 != ""
    ${AndIf} $0 != "0.0.0.0"
        Return
    ${EndIf}
    DetailPrint "The Microsoft Edge WebView2 Runtime is not installed: ${WEBVIEW2_PAGE}"
    MessageBox MB_YESNO|MB_ICONINFORMATION \
        "${PRODUCT} needs the Microsoft Edge WebView2 Runtime, which is not installed on this PC. ${PRODUCT} is installed all the same and starts once the runtime is there.$\n$\nThe Evergreen WebView2 Runtime (its Bootstrapper) is on Microsoft's WebView2 download page:$\n${WEBVIEW2_PAGE}$\n$\nOpen that page now?" \
        /SD IDNO IDNO +2
    ExecShell "open" "${WEBVIEW2_PAGE}"
FunctionEnd

Section "${PRODUCT}" SecProgram
    SectionIn RO
    SetShellVarContext current
    Call CheckWebView2Runtime
    Call CloseRunningCopies
    SetOutPath "$INSTDIR"
    File "${PROGRAM_DIR}\${PROGRAM}"
    File "${PROGRAM_DIR}\WebView2Loader.dll"
    WriteUninstaller "$INSTDIR\${UNINSTALLER}"

    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${PROGRAM}" "" "$INSTDIR\${PROGRAM}" 0
    WriteRegStr HKCU "${RUN_KEY}" "${PRODUCT}" '"$INSTDIR\${PROGRAM}" --minimized'

    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM},0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "un.${PRODUCT}" UnSecProgram
    SectionIn RO
    SetShellVarContext current
    Call un.CloseRunningCopies
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    DeleteRegValue HKCU "${RUN_KEY}" "${PRODUCT}"
    Delete "$INSTDIR\${PROGRAM}"
    Delete "$INSTDIR\WebView2Loader.dll"
    Delete "$INSTDIR\${UNINSTALLER}"
    ; Only when empty: files the user put there (a .env) stay.
    RMDir "$INSTDIR"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

Section /o "un.My data (database, screenshots not yet uploaded, logs)" UnSecData
    RMDir /r "$PROFILE\.qv-desktop"
SectionEnd

!insertmacro MUI_UNFUNCTION_DESCRIPTION_BEGIN
    !insertmacro MUI_DESCRIPTION_TEXT ${UnSecProgram} "The program, its Start-menu shortcut and its start with Windows."
    !insertmacro MUI_DESCRIPTION_TEXT ${UnSecData} "Also remove your ${PRODUCT} data in $PROFILE\.qv-desktop. Screenshots not yet uploaded are lost. Kept unless ticked."
!insertmacro MUI_UNFUNCTION_DESCRIPTION_END

; A silent uninstall keeps the data unless /REMOVEDATA is given.
Function un.onInit
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/REMOVEDATA" $1
    ${IfNot} ${Errors}
        SectionSetFlags ${UnSecData} ${SF_SELECTED}
    ${EndIf}
FunctionEnd
