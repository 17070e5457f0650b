; The Windows setup of Lingotak, made by scripts/windows:
;   makensis -DVERSION=1.19 -DSTAGE=<folder> -DOUTFILE=<setup.exe> [-DWITH_DESK] lingotak.nsi
;
; STAGE holds program\ (lingotak.exe, its DLLs and Qt plugins), desk\ (the
; teachers' programs and the DLLs only they need), config.xml (the settings
; template), uninstall-files.nsh (a Delete line for every staged file) and, with
; -DWITH_STANDARD_SOUND, Standard.mp3 (the fallback sound).
;
; A school's software distribution installs silently, with the database settings:
;   Lingotak-Setup-1.19.exe /S /DBHost=db.schule.example /DBPass=geheim [/DBPort=5432]
;       [/DBName=dblingotak] [/DBUser=englishuser] [/DBSSLMode=verify-full]
;       [/DBSSLRootCert=C:\...\root.crt] [/VerifyBaseURL=https://...] [/LEHRER]
;       [/D=C:\Programme\Lingotak]
; Without settings an existing config.xml is kept, and a new installation gets
; the commented template for IT to fill, as the Linux package does.

; A 64-bit setup: Lingotak is a 64-bit program, and the setup then sees the
; real Program Files and registry.
Target amd64-unicode
!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "WordFunc.nsh"
!include "x64.nsh"

!define PRODUCT "Lingotak"
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Lingotak"
!define UNINSTALLER "Deinstallieren.exe"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "Software\${PRODUCT}" "InstallDir"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
ShowInstDetails nevershow

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=1031 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1031 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=1031 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1031 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1031 "LegalCopyright" "Lingotak"

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "German"

; ---------------------------------------------------------------------------
; Settings from the command line
; ---------------------------------------------------------------------------

Var Settings ; "1" when any database setting was given

; XmlEscape VALUE -> the value for an element's text
!macro XmlEscape var
    ${WordReplace} ${var} "&" "&amp;" "+" ${var}
    ${WordReplace} ${var} "<" "&lt;" "+" ${var}
    ${WordReplace} ${var} ">" "&gt;" "+" ${var}
!macroend

; WriteSetting HANDLE PARAMETERS NAME: <NAME>value</NAME> when /NAME=value was given.
!macro WriteSetting handle params name
    ClearErrors
    ${GetOptions} ${params} "/${name}=" $R1
    ${IfNot} ${Errors}
        !insertmacro XmlEscape $R1
        FileWriteUTF16LE ${handle} "  <${name}>$R1</${name}>$\r$\n"
    ${EndIf}
!macroend

!macro HasSetting params name
    ClearErrors
    ${GetOptions} ${params} "/${name}=" $R1
    ${IfNot} ${Errors}
        StrCpy $Settings "1"
    ${EndIf}
!macroend

!define SETTINGS "DBHost DBPort DBName DBUser DBPass DBSSLMode DBSSLRootCert VerifyBaseURL"

; Writes config.xml from the options, in UTF-16 (which every XML reader knows by
; its byte order mark), so that passwords and names keep every letter.
Function WriteConfig
    ${GetParameters} $R0
    StrCpy $Settings ""
    !insertmacro HasSetting $R0 DBHost
    !insertmacro HasSetting $R0 DBPort
    !insertmacro HasSetting $R0 DBName
    !insertmacro HasSetting $R0 DBUser
    !insertmacro HasSetting $R0 DBPass
    !insertmacro HasSetting $R0 DBSSLMode
    !insertmacro HasSetting $R0 DBSSLRootCert
    !insertmacro HasSetting $R0 VerifyBaseURL
    ${If} $Settings != "1"
        ; Nothing given: keep what IT has filled in, or leave the template.
        ${IfNot} ${FileExists} "$INSTDIR\config.xml"
            File "/oname=$INSTDIR\config.xml" "${STAGE}\config.xml"
        ${EndIf}
        Return
    ${EndIf}
    FileOpen $0 "$INSTDIR\config.xml" w
    FileWriteUTF16LE /BOM $0 '<?xml version="1.0" encoding="UTF-16"?>$\r$\n'
    FileWriteUTF16LE $0 "<!-- Lingotak: Einstellungen, vom Setup geschrieben. Alle Einstellungen$\r$\n"
    FileWriteUTF16LE $0 "     erklärt die Bereitstellungsanleitung (docs/deploy.md). -->$\r$\n"
    FileWriteUTF16LE $0 "<config>$\r$\n"
    !insertmacro WriteSetting $0 $R0 DBHost
    ClearErrors
    ${GetOptions} $R0 "/DBPort=" $R1
    ${If} ${Errors}
        FileWriteUTF16LE $0 "  <DBPort>5432</DBPort>$\r$\n"
    ${Else}
        !insertmacro XmlEscape $R1
        FileWriteUTF16LE $0 "  <DBPort>$R1</DBPort>$\r$\n"
    ${EndIf}
    FileWriteUTF16LE $0 "  <DBMode>local</DBMode>$\r$\n"
    StrCpy $R1 "$INSTDIR\"
    !insertmacro XmlEscape $R1
    FileWriteUTF16LE $0 "  <AppPath>$R1</AppPath>$\r$\n"
    !insertmacro WriteSetting $0 $R0 DBUser
    !insertmacro WriteSetting $0 $R0 DBName
    !insertmacro WriteSetting $0 $R0 DBPass
    !insertmacro WriteSetting $0 $R0 DBSSLMode
    !insertmacro WriteSetting $0 $R0 DBSSLRootCert
    !insertmacro WriteSetting $0 $R0 VerifyBaseURL
    FileWriteUTF16LE $0 "</config>$\r$\n"
    FileClose $0
FunctionEnd

; ---------------------------------------------------------------------------
; Sections
; ---------------------------------------------------------------------------

Section "Lingotak (Schülerprogramm)" SecMain
    SectionIn RO
    SetOutPath "$INSTDIR"
    File /r "${STAGE}\program\*.*"
    Call WriteConfig
    ; The sound folder, with the fallback sound unless the school has its own.
    CreateDirectory "$APPDATA\Zorvik-LT\Sound"
!ifdef WITH_STANDARD_SOUND
    SetOutPath "$APPDATA\Zorvik-LT\Sound"
    SetOverwrite off
    File "${STAGE}\Standard.mp3"
    SetOverwrite on
    SetOutPath "$INSTDIR"
!endif

    WriteUninstaller "$INSTDIR\${UNINSTALLER}"
    CreateDirectory "$SMPROGRAMS\${PRODUCT}"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}\Lingotak.lnk" "$INSTDIR\lingotak.exe"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}\Lingotak deinstallieren.lnk" \
        "$INSTDIR\${UNINSTALLER}"

    WriteRegStr HKLM "Software\${PRODUCT}" "InstallDir" "$INSTDIR"
    WriteRegStr HKLM "${UNINST_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINST_KEY}" "Publisher" "${PRODUCT}"
    WriteRegStr HKLM "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\lingotak.exe"
    WriteRegStr HKLM "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINST_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
    WriteRegStr HKLM "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
    WriteRegDWORD HKLM "${UNINST_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINST_KEY}" "NoRepair" 1
SectionEnd

!ifdef WITH_DESK
Section /o "Lingotak für Lehrkräfte" SecDesk
    SetOutPath "$INSTDIR"
    File /r "${STAGE}\desk\*.*"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}\Lingotak für Lehrkräfte.lnk" \
        "$INSTDIR\lingotak-lehrer.exe"
SectionEnd
!endif

; Runs last, when every component is in place.
Section "-Größe"
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    IntFmt $0 "0x%08X" $0
    WriteRegDWORD HKLM "${UNINST_KEY}" "EstimatedSize" "$0"
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
    !insertmacro MUI_DESCRIPTION_TEXT ${SecMain} "Das Rechtschreibtraining für die Schüler."
!ifdef WITH_DESK
    !insertmacro MUI_DESCRIPTION_TEXT ${SecDesk} \
        "Übungen, Klassen und Auswertungen für Lehrkräfte (braucht admin.xml)."
!endif
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function .onInit
    ${IfNot} ${RunningX64}
        MessageBox MB_ICONSTOP "Lingotak braucht ein 64-Bit-Windows." /SD IDOK
        Abort
    ${EndIf}
    SetRegView 64
    SetShellVarContext all
!ifdef WITH_DESK
    ; /LEHRER: the teachers' programs too, also in a silent installation.
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/LEHRER" $R1
    ${IfNot} ${Errors}
        SectionSetFlags ${SecDesk} ${SF_SELECTED}
    ${EndIf}
!endif
FunctionEnd

; ---------------------------------------------------------------------------
; Uninstaller: exactly the files the setup put there, its settings and entries
; ---------------------------------------------------------------------------

Function un.onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Section "Uninstall"
    !include "${STAGE}\uninstall-files.nsh"
    Delete "$INSTDIR\config.xml"
    Delete "$INSTDIR\${UNINSTALLER}"
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\${PRODUCT}\Lingotak.lnk"
    Delete "$SMPROGRAMS\${PRODUCT}\Lingotak für Lehrkräfte.lnk"
    Delete "$SMPROGRAMS\${PRODUCT}\Lingotak deinstallieren.lnk"
    RMDir "$SMPROGRAMS\${PRODUCT}"
    DeleteRegKey HKLM "${UNINST_KEY}"
    DeleteRegKey HKLM "Software\${PRODUCT}"
SectionEnd
