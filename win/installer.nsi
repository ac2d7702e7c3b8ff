; SPDX-License-Identifier: MIT
; The Windows installer, made by win/CMakeLists.txt's installer target:
;   makensis -DVERSION=1.0.0 -DBUILD=build-win -DICON=game.ico -DOUTFILE=setup.exe installer.nsi
; It installs for the current user (no administrator needed) into
; %LOCALAPPDATA%\Programs\quillowbrant: the programs and allegro.cfg in bin\,
; the data in data\, which is how the game knows it was installed and keeps
; its scores in %APPDATA%\quillowbrant (src/app/GamePaths.h). /S installs
; silently; the uninstaller removes what was installed and leaves the
; player's scores. The installer is a 64-bit program, as the game is: a
; 32-bit Windows, which could not run the game, cannot run it either (nor
; can a Wine without its 32-bit half, as Debian's wine64 alone is).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
Name "quillowbrant ${VERSION}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$LOCALAPPDATA\Programs\quillowbrant"
InstallDirRegKey HKCU "Software\quillowbrant" "InstallDir"
ShowInstDetails nevershow

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\quillowbrant"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "quillowbrant"
    SetOutPath "$INSTDIR\bin"
    File "${BUILD}\quillowbrant.exe"
    File "${BUILD}\qbreplay.exe"
    File "${BUILD}\modrender.exe"
    File "${BUILD}\allegro.cfg"
    SetOutPath "$INSTDIR"
    File "${BUILD}\README.txt"
    File "${BUILD}\LICENSE.txt"
    SetOutPath "$INSTDIR\data"
    File "${BUILD}\data\*.*"
    ; The game starts in the folder it reads from; -W0 is its window at the
    ; largest whole scale that fits the screen.
    SetOutPath "$INSTDIR\bin"
    CreateShortcut "$SMPROGRAMS\quillowbrant.lnk" "$INSTDIR\bin\quillowbrant.exe" "-W0" \
        "$INSTDIR\bin\quillowbrant.exe" 0
    WriteUninstaller "$INSTDIR\uninstall.exe"
    WriteRegStr HKCU "Software\quillowbrant" "InstallDir" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "quillowbrant"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\bin\quillowbrant.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Only the installed files go, by name: the scores in %APPDATA%\quillowbrant
; stay, and so would anything the player put into the folder.
Section "Uninstall"
    Delete "$SMPROGRAMS\quillowbrant.lnk"
    Delete "$INSTDIR\bin\quillowbrant.exe"
    Delete "$INSTDIR\bin\qbreplay.exe"
    Delete "$INSTDIR\bin\modrender.exe"
    Delete "$INSTDIR\bin\allegro.cfg"
    RMDir "$INSTDIR\bin"
    Delete "$INSTDIR\README.txt"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\data\*.*"
    RMDir "$INSTDIR\data"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    DeleteRegKey HKCU "Software\quillowbrant"
SectionEnd
