#!/usr/bin/env bash
# Builds the two release .exe files into dist/, stripped and statically linked (see
# cmake/mingw.cmake), checks that they need no DLL beyond Windows' own, writes SHA256SUMS and
# prints their sizes, with a warning when the 32-bit one passes 440 KiB.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
version=$(sed -n 's/^#define SHELLFORGE_VERSION_STRING "\(.*\)"/\1/p' resources/version.h)
mkdir -p dist
for arch in win32 win64; do
    cmake --preset "$arch" >/dev/null
    cmake --build --preset "$arch" --target Shellforge
    cp "build/$arch/Shellforge.exe" "dist/Shellforge-$version-$arch.exe"
done
bash scripts/check-imports.sh dist/Shellforge-"$version"-win*.exe
(cd dist && sha256sum Shellforge-"$version"-win*.exe > SHA256SUMS && cat SHA256SUMS)
# The 32-bit .exe is the download for any Windows, and is meant to stay within 440 KiB. A
# printed figure, not a failure: see the README's release section for where the bytes go.
limit=$((440 * 1024))
for exe in dist/Shellforge-"$version"-win*.exe; do
    size=$(stat -c %s "$exe")
    printf '%-40s %7d bytes (%5.1f KiB)\n' "$exe" "$size" "$(awk -v s="$size" 'BEGIN { print s / 1024 }')"
    if [[ $exe == *-win32.exe ]] && ((size > limit)); then
        echo "WARNING: $exe is $((size - limit)) bytes over its aim of 440 KiB ($limit bytes)" >&2
    fi
done
