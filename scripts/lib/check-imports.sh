#!/usr/bin/env bash
# Fails unless each .exe imports only DLLs of Windows' own, and none that Shellforge loads late.
# Those it loads on first use (win/SystemDlls.h): an import would load it at start-up again.
set -euo pipefail
allowed=" kernel32.dll user32.dll gdi32.dll comctl32.dll comdlg32.dll shell32.dll ole32.dll "
allowed+=" oleaut32.dll windowscodecs.dll advapi32.dll msvcrt.dll uxtheme.dll shlwapi.dll "
on_first_use=" comdlg32.dll shell32.dll ole32.dll oleaut32.dll windowscodecs.dll oleacc.dll "
status=0
for exe in "$@"; do
    dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z')
    [ -n "$dlls" ] || { echo "FAIL $exe: no import table found"; status=1; continue; }
    for dll in $dlls; do
        if [[ "$allowed" != *" $dll "* ]]; then
            echo "FAIL $exe imports $dll, which Windows does not ship"
            status=1
        elif [[ "$on_first_use" == *" $dll "* ]]; then
            echo "FAIL $exe imports $dll, which it loads on first use"
            status=1
        fi
    done
    echo "checked $exe: $(echo $dlls | tr '\n' ' ')"
done
exit $status
