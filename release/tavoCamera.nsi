; The station's installer. Made by a Windows build's release step (release/CMakeLists.txt):
;
;   makensis -INPUTCHARSET UTF8 -DVERSION=1.0.2 -DARCH=win64|win32 -DSTAGE=<release folder>
;            -DICON=<station's icon> -DOUTFILE=<setup.exe> tavoCamera.nsi
;
; A per-user installation into a folder the user can write (the station keeps Log\ and bin\
; beside itself): C:\tavoCamera unless chosen otherwise. Command line: /S silent, /D=<folder>,
; /DEMO selects the demo cameras, /NOAUTOSTART leaves the start entry out, /LEFTIP=<address> and
; /RIGHTIP=<address> are the two cameras for a folder without settings. Exit codes: 2 while the
; station runs (the installer and the uninstaller change nothing), 3 when the folder holds the
; other build (32-bit / 64-bit) or that build is the registered station, 4 for a camera address
; that is no address; nothing is changed in either case.
;
; One station per user: the builds share the uninstall entry, the start entry, the Start-menu
; folder and the instance mutex, so the entry records which build is installed (Build) and the
; choices made (StartMenu, Autostart, DemoCameras), and a setup of the other build refuses.

Unicode true
!if "${ARCH}" == "win64"
  Target amd64-unicode
!else
  Target x86-unicode
!endif
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh
!include nsDialogs.nsh
!include StrFunc.nsh

${StrStr}
${StrTok}

!define PRODUCT "tavoCamera"
!define PUBLISHER "tavoCamera"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\tavoCamera"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
; How the running station is recognised: its single-instance mutex and its main window.
!define STATION_MUTEX "高清车牌识别"
!define STATION_CLASS "TFrmMain_tavoCamera"
!define STATION_TITLE "高清车牌识别"
!define EXIT_STATION_RUNNING 2
!define EXIT_OTHER_BUILD 3
!define EXIT_BAD_ADDRESS 4
; The settings file and the names the station reads the two addresses by.
!define SETTINGS_FILE "bin\FormLayout.ini"
!define SETTINGS_SECTION "FRMMAIN_TAVOCAMERA"
!define DEMO_LEFT_IP "192.168.1.100"
!define DEMO_RIGHT_IP "192.168.1.101"
; The PE machine numbers (decimal) of the two builds, as in the programs' headers.
!define MACHINE_win32 332
!define MACHINE_win64 34404
!if "${ARCH}" == "win64"
  !define BUILD_NAME "64-bit"
  !define OTHER_ARCH "win32"
  !define OTHER_BUILD_NAME "32-bit"
!else
  !define BUILD_NAME "32-bit"
  !define OTHER_ARCH "win64"
  !define OTHER_BUILD_NAME "64-bit"
!endif

Name "tavoCamera 高清车牌识别 ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "C:\tavoCamera"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "tavoCamera ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "tavoCamera 高清车牌识别"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "tavoCamera 高清车牌识别 ${VERSION} (${BUILD_NAME}) setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC

!insertmacro MUI_PAGE_COMPONENTS
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE DirectoryLeave
!insertmacro MUI_PAGE_DIRECTORY
Page custom AddressesPage AddressesLeave
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\tavoCamera.exe"
; A note about the folder's access rules, when there is one (CheckFolderRules).
Var FolderNote
!define MUI_FINISHPAGE_TEXT "$(FinishText)$FolderNote"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "$(UninstallFinishText)"
!insertmacro MUI_UNPAGE_FINISH

!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "English"

LangString SectionStation ${LANG_SIMPCHINESE} "tavoCamera 高清车牌识别"
LangString SectionStation ${LANG_ENGLISH} "tavoCamera station"
LangString SectionStartMenu ${LANG_SIMPCHINESE} "开始菜单快捷方式"
LangString SectionStartMenu ${LANG_ENGLISH} "Start-menu shortcut"
LangString SectionAutostart ${LANG_SIMPCHINESE} "随 Windows 启动"
LangString SectionAutostart ${LANG_ENGLISH} "start with Windows"
LangString SectionDemo ${LANG_SIMPCHINESE} "演示相机 (demo cameras)"
LangString SectionDemo ${LANG_ENGLISH} "demo cameras"
LangString UninstallLink ${LANG_SIMPCHINESE} "卸载 tavoCamera"
LangString UninstallLink ${LANG_ENGLISH} "Uninstall tavoCamera"
LangString StationRunning ${LANG_SIMPCHINESE} "高清车牌识别 (tavoCamera) 正在运行。$\r$\n$\r$\n请先在任务栏通知区域右键点击它的图标，选择“退出”，然后点“重试”。"
LangString StationRunning ${LANG_ENGLISH} "The station (tavoCamera, 高清车牌识别) is running.$\r$\n$\r$\nExit it first: right-click its icon in the notification area and choose 退出 (exit), then press Retry."
LangString KeptLibrary ${LANG_SIMPCHINESE} "保留已有的 ice_ipcsdk.dll"
LangString KeptLibrary ${LANG_ENGLISH} "Kept the present ice_ipcsdk.dll"
LangString KeptSettings ${LANG_SIMPCHINESE} "保留已有的 bin\FormLayout.ini"
LangString KeptSettings ${LANG_ENGLISH} "Kept the present bin\FormLayout.ini"
LangString FinishText ${LANG_SIMPCHINESE} "tavoCamera（${BUILD_NAME}）已安装到 $INSTDIR。$\r$\n$\r$\n接相机前，请把相机厂商的 ice_ipcsdk.dll（必须是 ${BUILD_NAME} 的）放到这个文件夹里。两台相机的地址在 bin\FormLayout.ini 中（见 README.txt）。"
LangString FinishText ${LANG_ENGLISH} "tavoCamera (${BUILD_NAME}) is installed in $INSTDIR.$\r$\n$\r$\nFor real cameras, put the vendor's ice_ipcsdk.dll (it must be ${BUILD_NAME} too) in that folder. The two camera addresses are in bin\FormLayout.ini (see README.txt)."
LangString OtherBuild ${LANG_SIMPCHINESE} "$R9 中装的是 ${OTHER_BUILD_NAME} 的 tavoCamera，这个安装程序装的是 ${BUILD_NAME} 的。$\r$\n$\r$\n两种版本不能互相覆盖：相机厂商的 ice_ipcsdk.dll 只能被同样位数的程序加载，换了版本就打不开相机。请用 ${OTHER_BUILD_NAME} 的安装程序（tavoCamera-…-${OTHER_ARCH}-setup.exe）升级；确实要换版本时，先卸载已装的版本，并换上 ${BUILD_NAME} 的 ice_ipcsdk.dll。$\r$\n$\r$\n没有做任何更改。"
LangString OtherBuild ${LANG_ENGLISH} "The ${OTHER_BUILD_NAME} build of tavoCamera is installed in $R9; this setup installs the ${BUILD_NAME} build.$\r$\n$\r$\nOne build cannot replace the other: the camera vendor's ice_ipcsdk.dll loads only into a program of its own build, so no camera would open. Upgrade with the ${OTHER_BUILD_NAME} setup (tavoCamera-…-${OTHER_ARCH}-setup.exe); to change builds, uninstall the installed one first and put in a ${BUILD_NAME} ice_ipcsdk.dll.$\r$\n$\r$\nNothing was changed."
LangString AddressesTitle ${LANG_SIMPCHINESE} "相机地址"
LangString AddressesTitle ${LANG_ENGLISH} "Camera addresses"
LangString AddressesSubtitle ${LANG_SIMPCHINESE} "左右两台车牌识别相机的地址"
LangString AddressesSubtitle ${LANG_ENGLISH} "The addresses of the left and the right plate camera"
LangString AddressesText ${LANG_SIMPCHINESE} "程序启动时打开这两台相机。不用的相机留空。以后可以在 bin\FormLayout.ini 中修改（LEFTIP、RIGHTIP）。"
LangString AddressesText ${LANG_ENGLISH} "The station opens these two cameras when it starts. Leave a camera that is not used empty. They can be changed later in bin\FormLayout.ini (LEFTIP, RIGHTIP)."
LangString LeftCamera ${LANG_SIMPCHINESE} "左边的相机 (LEFTIP)："
LangString LeftCamera ${LANG_ENGLISH} "Left camera (LEFTIP):"
LangString RightCamera ${LANG_SIMPCHINESE} "右边的相机 (RIGHTIP)："
LangString RightCamera ${LANG_ENGLISH} "Right camera (RIGHTIP):"
LangString BadAddress ${LANG_SIMPCHINESE} "“$R9” 不是相机地址：地址最多 32 个字符，只能有字母、数字、“.”、“-”和“_”，至少有一个“.”，不以“.”结尾（例如 192.168.1.100 或 cam-left.gate；不支持 IPv6）。"
LangString BadAddress ${LANG_ENGLISH} "$\"$R9$\" is no camera address: an address has at most 32 characters, only letters, digits, $\".$\", $\"-$\" and $\"_$\", at least one $\".$\" and none at its end (for example 192.168.1.100 or cam-left.gate; IPv6 is not supported)."
LangString FolderOpen ${LANG_SIMPCHINESE} "$\r$\n$\r$\n注意：这个文件夹的权限允许其他用户修改 tavoCamera.exe。请只让本用户和管理员有修改权限。"
LangString FolderOpen ${LANG_ENGLISH} "$\r$\n$\r$\nNote: the rules of this folder let other users change tavoCamera.exe. Only this user and the administrators should be able to change it."
LangString FolderRulesFailed ${LANG_SIMPCHINESE} "$\r$\n$\r$\n注意：无法设置这个文件夹的权限，其他用户也许能修改 tavoCamera.exe。"
LangString FolderRulesFailed ${LANG_ENGLISH} "$\r$\n$\r$\nNote: the rules of this folder could not be set; other users may be able to change tavoCamera.exe."
LangString SettingsWritten ${LANG_SIMPCHINESE} "相机地址已写入 bin\FormLayout.ini"
LangString SettingsWritten ${LANG_ENGLISH} "Wrote the camera addresses to bin\FormLayout.ini"
LangString SettingsNotWritten ${LANG_SIMPCHINESE} "无法写入 $INSTDIR\bin\FormLayout.ini"
LangString SettingsNotWritten ${LANG_ENGLISH} "Could not write $INSTDIR\bin\FormLayout.ini"
LangString UninstallFinishText ${LANG_SIMPCHINESE} "tavoCamera 已卸载。$\r$\n$\r$\n图片和日志 (Log\) 以及设置 (bin\FormLayout.ini) 保留在 $INSTDIR 中；不再需要时可以手动删除。"
LangString UninstallFinishText ${LANG_ENGLISH} "tavoCamera has been uninstalled.$\r$\n$\r$\nThe pictures and logs (Log\) and the settings (bin\FormLayout.ini) are kept in $INSTDIR; delete them by hand when they are no longer needed."

; StationRunning: pushes 1 when the station's mutex or main window exists, else 0.
!macro DEFINE_STATION_RUNNING prefix
Function ${prefix}StationRunning
  Push $0
  Push $1
  StrCpy $1 0
  System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${STATION_MUTEX}") p .r0'
  ${If} $0 != 0
    System::Call 'kernel32::CloseHandle(p r0)'
    StrCpy $1 1
  ${EndIf}
  FindWindow $0 "${STATION_CLASS}" "${STATION_TITLE}"
  ${If} $0 != 0
    StrCpy $1 1
  ${EndIf}
  Pop $0
  Exch $1
FunctionEnd

; RequireStationStopped: while the station runs, asks the user to exit it from the tray (Retry)
; or ends (Cancel); silent, ends at once. Ending changes nothing and leaves exit code 2.
Function ${prefix}RequireStationStopped
  Push $0
  ${Do}
    Call ${prefix}StationRunning
    Pop $0
    ${If} $0 == 0
      ${ExitDo}
    ${EndIf}
    ${If} ${Silent}
      SetErrorLevel ${EXIT_STATION_RUNNING}
      Quit
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(StationRunning)" /SD IDCANCEL IDRETRY retry
    SetErrorLevel ${EXIT_STATION_RUNNING}
    Quit
    retry:
  ${Loop}
  Pop $0
FunctionEnd
!macroend
!insertmacro DEFINE_STATION_RUNNING ""
!insertmacro DEFINE_STATION_RUNNING "un."

; FileMachine: takes a program's path from the stack and pushes the machine number in its PE
; header ("MZ", the PE header's offset at 0x3C, there "PE\0\0" and the 16-bit machine), or 0
; when the file is missing or no PE program.
Function FileMachine
  Exch $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  StrCpy $4 0
  ClearErrors
  FileOpen $1 "$0" r
  ${IfNot} ${Errors}
    FileReadByte $1 $2
    FileReadByte $1 $3
    ${If} $2 = 77
    ${AndIf} $3 = 90
      FileSeek $1 60 SET
      StrCpy $0 0
      ; The offset: four bytes, the lowest first.
      ${For} $3 0 3
        FileReadByte $1 $2
        IntOp $5 $3 * 8
        IntOp $2 $2 << $5
        IntOp $0 $0 | $2
      ${Next}
      FileSeek $1 $0 SET
      FileReadByte $1 $0
      FileReadByte $1 $2
      FileReadByte $1 $3
      ${If} $0 = 80
      ${AndIf} $2 = 69
      ${AndIf} $3 = 0
        FileReadByte $1 $3
        ${If} $3 = 0
          FileReadByte $1 $2
          FileReadByte $1 $3
          IntOp $3 $3 << 8
          IntOp $3 $3 | $2
          ; A read past the end gives an error instead of a byte.
          ${IfNot} ${Errors}
            StrCpy $4 $3
          ${EndIf}
        ${EndIf}
      ${EndIf}
    ${EndIf}
    FileClose $1
  ${EndIf}
  StrCpy $0 $4
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; FindOtherBuild: $R9 becomes the folder of a station of the other build that this setup would
; replace or take the registration from: the chosen folder when its tavoCamera.exe is of the
; other build, else the registered station's folder when its exe is; "" when there is none.
; The exe's own header decides, so a station installed before the build was recorded, or
; copied from the zip, is recognised too.
Function FindOtherBuild
  Push $0
  StrCpy $R9 ""
  Push "$INSTDIR\tavoCamera.exe"
  Call FileMachine
  Pop $0
  ${If} $0 = ${MACHINE_${OTHER_ARCH}}
    StrCpy $R9 "$INSTDIR"
  ${Else}
    ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
      Push "$0\tavoCamera.exe"
      Call FileMachine
      Exch $0
      Pop $R9
      ${If} $0 = ${MACHINE_${OTHER_ARCH}}
        ; $R9 holds the registered folder.
      ${Else}
        StrCpy $R9 ""
      ${EndIf}
    ${EndIf}
  ${EndIf}
  Pop $0
FunctionEnd

; RefuseOtherBuild: when FindOtherBuild finds a station of the other build, says why nothing is
; installed and ends with exit code 3, before anything is changed.
Function RefuseOtherBuild
  Call FindOtherBuild
  ${If} $R9 != ""
    MessageBox MB_OK|MB_ICONSTOP "$(OtherBuild)" /SD IDOK
    SetErrorLevel ${EXIT_OTHER_BUILD}
    Quit
  ${EndIf}
FunctionEnd

Function DirectoryLeave
  Call FindOtherBuild
  ${If} $R9 != ""
    MessageBox MB_OK|MB_ICONSTOP "$(OtherBuild)"
    Abort
  ${EndIf}
FunctionEnd

; TrimAddress: removes the blanks around $R9.
Function TrimAddress
  Push $0
  ${Do}
    StrCpy $0 $R9 1
    ${If} $0 == " "
    ${OrIf} $0 == "$\t"
      StrCpy $R9 $R9 "" 1
    ${Else}
      ${ExitDo}
    ${EndIf}
  ${Loop}
  ${Do}
    StrCpy $0 $R9 1 -1
    ${If} $0 == " "
    ${OrIf} $0 == "$\t"
      StrCpy $R9 $R9 -1
    ${Else}
      ${ExitDo}
    ${EndIf}
  ${Loop}
  Pop $0
FunctionEnd

; AddressIsValid: pushes 1 when $R9 is empty (no camera) or an address the station opens (its
; rule, common/CameraAddress): at most 32 characters, only ASCII letters, digits, ".", "-" and
; "_", at least one "."; so IPv4 addresses and host names such as cam-left.gate, no IPv6. And it
; must name the archive's folder Log\<address>\: not ending in ".", and not a device name (CON,
; PRN, AUX, NUL, COM1-9, LPT1-9) before its first ".". Else 0. The cases both sides are tested
; with: tests/camera_addresses.txt.
!define ADDRESS_CHARACTERS "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-_"
Function AddressIsValid
  Push $0 ; a position in the address, its length
  Push $1 ; a character of the address
  Push $2 ; a position in the set of characters
  Push $3 ; the answer
  Push $4 ; the position of the first ".", or -1
  Push $5 ; a character of the set
  StrCpy $3 1
  StrCpy $4 -1
  StrLen $0 $R9
  ${If} $0 = 0
    Goto done
  ${EndIf}
  ${If} $0 > 32
    StrCpy $3 0
    Goto done
  ${EndIf}
  StrCpy $0 0
  ${Do}
    StrCpy $1 $R9 1 $0
    ${If} $1 == ""
      ${ExitDo}
    ${EndIf}
    ${If} $1 == "."
    ${AndIf} $4 = -1
      StrCpy $4 $0
    ${EndIf}
    StrCpy $2 0
    ${Do}
      StrCpy $5 "${ADDRESS_CHARACTERS}" 1 $2
      ${If} $5 == ""
        StrCpy $3 0
        Goto done
      ${EndIf}
      ${If} $5 S== $1
        ${ExitDo}
      ${EndIf}
      IntOp $2 $2 + 1
    ${Loop}
    IntOp $0 $0 + 1
  ${Loop}
  ; A "." in it, and not at its end.
  StrCpy $1 $R9 1 -1
  ${If} $4 = -1
  ${OrIf} $1 == "."
    StrCpy $3 0
    Goto done
  ${EndIf}
  ; No device name before the first "." (== ignores case).
  StrCpy $1 $R9 $4
  ${If} $1 == "CON"
  ${OrIf} $1 == "PRN"
  ${OrIf} $1 == "AUX"
  ${OrIf} $1 == "NUL"
    StrCpy $3 0
    Goto done
  ${EndIf}
  StrLen $0 $1
  StrCpy $2 $1 3
  StrCpy $5 $1 1 3
  ; A digit 1-9 counts above 0; a letter, "-" or "_" counts as 0.
  IntOp $5 $5 + 0
  ${If} $0 = 4
  ${AndIf} $5 > 0
    ${If} $2 == "COM"
    ${OrIf} $2 == "LPT"
      StrCpy $3 0
    ${EndIf}
  ${EndIf}
done:
  Pop $5
  Pop $4
  Pop $2
  Pop $1
  Pop $0
  Exch $3
FunctionEnd

Var LeftIp
Var RightIp
; 1 once the command line or the addresses page gave the addresses.
Var AddressesGiven
Var LeftField
Var RightField

; The addresses page: only for a folder without settings, whose file is never touched.
Function AddressesPage
  ${If} ${FileExists} "$INSTDIR\${SETTINGS_FILE}"
    Abort
  ${EndIf}
  Call DefaultAddresses
  !insertmacro MUI_HEADER_TEXT "$(AddressesTitle)" "$(AddressesSubtitle)"
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 30u "$(AddressesText)"
  Pop $0
  ${NSD_CreateLabel} 0 40u 40% 12u "$(LeftCamera)"
  Pop $0
  ${NSD_CreateText} 42% 38u 58% 12u "$LeftIp"
  Pop $LeftField
  ${NSD_CreateLabel} 0 60u 40% 12u "$(RightCamera)"
  Pop $0
  ${NSD_CreateText} 42% 58u 58% 12u "$RightIp"
  Pop $RightField
  ${NSD_SetFocus} $LeftField
  nsDialogs::Show
FunctionEnd

Function AddressesLeave
  ${NSD_GetText} $LeftField $R9
  Call TrimAddress
  Call AddressIsValid
  Pop $0
  ${If} $0 != 1
    MessageBox MB_OK|MB_ICONEXCLAMATION "$(BadAddress)"
    Abort
  ${EndIf}
  StrCpy $LeftIp $R9
  ${NSD_GetText} $RightField $R9
  Call TrimAddress
  Call AddressIsValid
  Pop $0
  ${If} $0 != 1
    MessageBox MB_OK|MB_ICONEXCLAMATION "$(BadAddress)"
    Abort
  ${EndIf}
  StrCpy $RightIp $R9
  StrCpy $AddressesGiven 1
FunctionEnd

; AddressOption: the value of the command-line option named on the stack ("/LEFTIP="), trimmed,
; into $R9; the error flag is set when the option is absent. An address that is no address ends
; the setup with exit code 4 before anything is changed.
Function AddressOption
  Exch $0
  Push $1
  ${GetParameters} $1
  ClearErrors
  ${GetOptions} $1 $0 $R9
  ${IfNot} ${Errors}
    Call TrimAddress
    Call AddressIsValid
    Pop $1
    ${If} $1 != 1
      MessageBox MB_OK|MB_ICONSTOP "$(BadAddress)" /SD IDOK
      SetErrorLevel ${EXIT_BAD_ADDRESS}
      Quit
    ${EndIf}
    StrCpy $AddressesGiven 1
    ClearErrors
  ${Else}
    ; The option in a form that GetOptions does not read (quoted, "/LEFTIP=cam left.gate"): no
    ; address either, never taken as no option.
    ${StrStr} $R9 $1 $0
    ${If} $R9 != ""
      MessageBox MB_OK|MB_ICONSTOP "$(BadAddress)" /SD IDOK
      SetErrorLevel ${EXIT_BAD_ADDRESS}
      Quit
    ${EndIf}
    StrCpy $R9 ""
    SetErrors
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd

; FileSizeKiB: takes a file's path from the stack and pushes its size in KiB, rounded up (0 when
; it cannot be opened).
Function FileSizeKiB
  Exch $0
  Push $1
  ClearErrors
  FileOpen $1 "$0" r
  ${If} ${Errors}
    StrCpy $0 0
  ${Else}
    FileSeek $1 0 END $0
    FileClose $1
    IntOp $0 $0 + 1023
    IntOp $0 $0 / 1024
  ${EndIf}
  Pop $1
  Exch $0
FunctionEnd

; InstallLog: appends the line on the stack to the install log ($INSTDIR\install.log).
Function InstallLog
  Exch $0
  Push $1
  ClearErrors
  FileOpen $1 "$INSTDIR\install.log" a
  ${IfNot} ${Errors}
    FileSeek $1 0 END
    FileWriteUTF16LE $1 "$0$\r$\n"
    FileClose $1
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd

; SetFolderRules: a fresh install's folder belongs to the installing user. Its access rules are
; set explicitly, none inherited (C:\ lets every signed-in user change files): the installing
; user, the Administrators and SYSTEM have full control, the other users (Users) may read and
; run. Files put in later inherit the rules. The command and its outcome go to the install log.
Function SetFolderRules
  Push $0
  Push $1
  Push $2
  ReadEnvStr $1 USERNAME
  ReadEnvStr $2 USERDOMAIN
  ${If} $2 != ""
    StrCpy $1 "$2\$1"
  ${EndIf}
  StrCpy $0 '"$SYSDIR\icacls.exe" "$INSTDIR" /inheritance:r /grant:r "$1:(OI)(CI)F" "*S-1-5-32-544:(OI)(CI)F" "*S-1-5-18:(OI)(CI)F" "*S-1-5-32-545:(OI)(CI)RX"'
  nsExec::ExecToStack $0
  Pop $2 ; the exit code, or "error"
  Pop $1 ; the output
  Push "folder rules: $0 -> $2"
  Call InstallLog
  ${If} $2 != 0
    StrCpy $FolderNote "$(FolderRulesFailed)"
    DetailPrint "$(FolderRulesFailed)"
  ${EndIf}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; RightsLetChange: pushes 1 when the rights of one rule as icacls shows them (after the
; account's ":", e.g. "(I)(RX)" or "(OI)(CI)(M)") allow changing or replacing a file, else 0.
; A denying rule allows nothing.
Function RightsLetChange
  Exch $0
  Push $1
  Push $2
  StrCpy $1 0
  ${StrStr} $2 $0 "DENY"
  ${If} $2 == ""
    ${ForEach} $2 0 10 + 1
      ${Select} $2
        ${Case} 0
          StrCpy $R8 "F"
        ${Case} 1
          StrCpy $R8 "M"
        ${Case} 2
          StrCpy $R8 "W"
        ${Case} 3
          StrCpy $R8 "(D)"
        ${Case} 4
          StrCpy $R8 "(D,"
        ${Case} 5
          StrCpy $R8 ",D)"
        ${Case} 6
          StrCpy $R8 ",D,"
        ${Case} 7
          StrCpy $R8 "DE"
        ${Case} 8
          StrCpy $R8 "DC"
        ${Case} 9
          StrCpy $R8 "AD"
        ${Case} 10
          StrCpy $R8 "GA"
      ${EndSelect}
      Push $2
      ${StrStr} $2 $0 $R8
      ${If} $2 != ""
        StrCpy $1 1
      ${EndIf}
      Pop $2
    ${Next}
  ${EndIf}
  Pop $2
  Exch
  Pop $0
  Exch $1
FunctionEnd

; CheckFolderRules: an upgrade keeps the folder's rules, and says so on its finish page (silent:
; in the install log) when they let other users (Everyone, Users, Authenticated Users,
; INTERACTIVE) change tavoCamera.exe.
Function CheckFolderRules
  Push $0
  Push $1
  Push $2
  Push $3
  nsExec::ExecToStack '"$SYSDIR\icacls.exe" "$INSTDIR\tavoCamera.exe"'
  Pop $0
  Pop $1 ; the rules, one a line
  StrCpy $3 0
  ${ForEach} $0 0 3 + 1
    ${Select} $0
      ${Case} 0
        StrCpy $R7 "Everyone:"
      ${Case} 1
        StrCpy $R7 "Users:"
      ${Case} 2
        StrCpy $R7 "INTERACTIVE:"
      ${Case} 3
        StrCpy $R7 "S-1-1-0:"
    ${EndSelect}
    ; Every rule of that account: the rest of its line.
    StrCpy $2 $1
    ${Do}
      ${StrStr} $2 $2 $R7
      ${If} $2 == ""
        ${ExitDo}
      ${EndIf}
      StrLen $R6 $R7
      StrCpy $2 $2 "" $R6
      ${StrTok} $R5 $2 "$\r$\n" 0 0
      Push $R5
      Call RightsLetChange
      Pop $R5
      ${If} $R5 = 1
        StrCpy $3 1
      ${EndIf}
    ${Loop}
  ${Next}
  ${If} $3 = 1
    StrCpy $FolderNote "$(FolderOpen)"
    DetailPrint "$(FolderOpen)"
    Push "folder rules: others may change $INSTDIR\tavoCamera.exe"
    Call InstallLog
  ${EndIf}
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

Section "!$(SectionStation)" SecStation
  SectionIn RO
  ; The user may have started the station since the installer began.
  Call RequireStationStopped
  ; A fresh install sets the folder's rules before anything is put in it; an upgrade keeps them.
  ${If} ${FileExists} "$INSTDIR\tavoCamera.exe"
    Call CheckFolderRules
  ${Else}
    CreateDirectory "$INSTDIR"
    Call SetFolderRules
  ${EndIf}
  SetOutPath "$INSTDIR"
  SetOverwrite on
  File "${STAGE}\tavoCamera.exe"
  File "${STAGE}\README.txt"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
SectionEnd

Section "$(SectionStartMenu)" SecStartMenu
  SetShellVarContext current
  CreateDirectory "$SMPROGRAMS\tavoCamera"
  CreateShortcut "$SMPROGRAMS\tavoCamera\tavoCamera 高清车牌识别.lnk" "$INSTDIR\tavoCamera.exe" "" "$INSTDIR\tavoCamera.exe" 0
  CreateShortcut "$SMPROGRAMS\tavoCamera\$(UninstallLink).lnk" "$INSTDIR\Uninstall.exe"
SectionEnd

; Only a choice: the last section writes or removes the start entry.
Section "$(SectionAutostart)" SecAutostart
SectionEnd

Section /o "$(SectionDemo)" SecDemo
  ; The library in the folder may be the vendor's: never replaced. The uninstaller removes the
  ; simulator only while it is the file installed here (same time stamp).
  ${If} ${FileExists} "$INSTDIR\ice_ipcsdk.dll"
    DetailPrint "$(KeptLibrary)"
  ${Else}
    SetOutPath "$INSTDIR"
    File "${STAGE}\demo\ice_ipcsdk.dll"
    GetFileTime "$INSTDIR\ice_ipcsdk.dll" $0 $1
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DemoLibraryTime" "$0:$1"
  ${EndIf}
  SetOutPath "$INSTDIR\sim"
  File /r "${STAGE}\demo\sim\*.*"
  SetOutPath "$INSTDIR"
SectionEnd

; DefaultAddresses: without addresses given, the demo cameras' when they are chosen, else none.
Function DefaultAddresses
  ${If} $AddressesGiven != 1
    ${If} ${SectionIsSelected} ${SecDemo}
      StrCpy $LeftIp "${DEMO_LEFT_IP}"
      StrCpy $RightIp "${DEMO_RIGHT_IP}"
    ${Else}
      StrCpy $LeftIp ""
      StrCpy $RightIp ""
    ${EndIf}
  ${EndIf}
FunctionEnd

; The two camera addresses, for a folder without settings: written as the station itself writes
; them back at exit (GBK, CRLF; the addresses are ASCII, so the bytes are the same in any code
; page). An existing file is never touched.
Section "-Settings"
  ${If} ${FileExists} "$INSTDIR\${SETTINGS_FILE}"
    DetailPrint "$(KeptSettings)"
  ${Else}
    Call DefaultAddresses
    ${If} $LeftIp != ""
    ${OrIf} $RightIp != ""
      CreateDirectory "$INSTDIR\bin"
      ClearErrors
      FileOpen $0 "$INSTDIR\${SETTINGS_FILE}" w
      ${IfNot} ${Errors}
        FileWrite $0 "[${SETTINGS_SECTION}]$\r$\nLEFTIP=$LeftIp$\r$\nRIGHTIP=$RightIp$\r$\n"
        FileClose $0
      ${EndIf}
      ${If} ${Errors}
        Delete "$INSTDIR\${SETTINGS_FILE}"
        MessageBox MB_OK|MB_ICONSTOP "$(SettingsNotWritten)" /SD IDOK
        Abort "$(SettingsNotWritten)"
      ${EndIf}
      DetailPrint "$(SettingsWritten)"
    ${EndIf}
  ${EndIf}
SectionEnd

Section "-Register"
  ${If} ${SectionIsSelected} ${SecAutostart}
    WriteRegStr HKCU "${RUN_KEY}" "tavoCamera" '"$INSTDIR\tavoCamera.exe"'
  ${Else}
    DeleteRegValue HKCU "${RUN_KEY}" "tavoCamera"
  ${EndIf}
  ${IfNot} ${SectionIsSelected} ${SecStartMenu}
    SetShellVarContext current
    RMDir /r "$SMPROGRAMS\tavoCamera"
  ${EndIf}
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "tavoCamera 高清车牌识别 (${BUILD_NAME})"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Build" "${ARCH}"
  ; The choices, kept by the next upgrade.
  ${If} ${SectionIsSelected} ${SecStartMenu}
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "StartMenu" 1
  ${Else}
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "StartMenu" 0
  ${EndIf}
  ${If} ${SectionIsSelected} ${SecAutostart}
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "Autostart" 1
  ${Else}
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "Autostart" 0
  ${EndIf}
  ${If} ${SectionIsSelected} ${SecDemo}
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "DemoCameras" 1
  ${Else}
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "DemoCameras" 0
  ${EndIf}
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tavoCamera.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; The program's own files: the chosen sections' files (sized when the setup is made) and the
  ; uninstaller. The folder is never walked: its Log\ may hold millions of pictures.
  SectionGetSize ${SecStation} $0
  ${If} ${SectionIsSelected} ${SecDemo}
    SectionGetSize ${SecDemo} $1
    IntOp $0 $0 + $1
  ${EndIf}
  Push "$INSTDIR\Uninstall.exe"
  Call FileSizeKiB
  Pop $1
  IntOp $0 $0 + $1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function .onInit
  Call RefuseOtherBuild
  Push "/LEFTIP="
  Call AddressOption
  StrCpy $LeftIp $R9
  Push "/RIGHTIP="
  Call AddressOption
  StrCpy $RightIp $R9

  ; An upgrade keeps the installed station's choices. The shortcut and the start entry stay
  ; only while they were chosen and are still there: the integrator may have removed them by
  ; hand (installs made before the choices were recorded have only that).
  SetShellVarContext current
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
    ReadRegDWORD $1 HKCU "${UNINSTALL_KEY}" "StartMenu"
    ${If} $1 == "0"
    ${OrIfNot} ${FileExists} "$SMPROGRAMS\tavoCamera\*.*"
      !insertmacro UnselectSection ${SecStartMenu}
    ${EndIf}
    ReadRegDWORD $1 HKCU "${UNINSTALL_KEY}" "Autostart"
    ReadRegStr $2 HKCU "${RUN_KEY}" "tavoCamera"
    ${If} $1 == "0"
    ${OrIf} $2 == ""
      !insertmacro UnselectSection ${SecAutostart}
    ${EndIf}
    ReadRegDWORD $1 HKCU "${UNINSTALL_KEY}" "DemoCameras"
    ${If} $1 == "1"
      !insertmacro SelectSection ${SecDemo}
    ${EndIf}
  ${EndIf}

  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/DEMO" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecDemo}
  ${EndIf}
  ClearErrors
  ${GetOptions} $0 "/NOAUTOSTART" $1
  ${IfNot} ${Errors}
    !insertmacro UnselectSection ${SecAutostart}
  ${EndIf}
  Call RequireStationStopped
FunctionEnd

Function un.onInit
  Call un.RequireStationStopped
FunctionEnd

Section "Uninstall"
  SetShellVarContext current
  Delete "$INSTDIR\tavoCamera.exe"
  Delete "$INSTDIR\README.txt"
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "DemoLibraryTime"
  ${If} $0 != ""
  ${AndIf} ${FileExists} "$INSTDIR\ice_ipcsdk.dll"
    GetFileTime "$INSTDIR\ice_ipcsdk.dll" $1 $2
    ${If} "$1:$2" == $0
      Delete "$INSTDIR\ice_ipcsdk.dll"
    ${Else}
      DetailPrint "$(KeptLibrary)"
    ${EndIf}
  ${EndIf}
  ReadRegDWORD $0 HKCU "${UNINSTALL_KEY}" "DemoCameras"
  ${If} $0 == 1
    RMDir /r "$INSTDIR\sim\192.168.1.100"
    RMDir /r "$INSTDIR\sim\192.168.1.101"
    RMDir "$INSTDIR\sim"
  ${EndIf}
  Delete "$INSTDIR\Uninstall.exe"
  Delete "$INSTDIR\install.log"
  RMDir /r "$SMPROGRAMS\tavoCamera"
  DeleteRegValue HKCU "${RUN_KEY}" "tavoCamera"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; Log\ and bin\FormLayout.ini stay; the folders go only when empty.
  RMDir "$INSTDIR\bin"
  RMDir "$INSTDIR"
  DetailPrint "$(UninstallFinishText)"
SectionEnd
