#!/usr/bin/env bash
# Builds the two release .exe files into dist/, stripped and statically linked (see
# cmake/mingw.cmake), checks that they need no DLL beyond Windows' own, writes SHA256SUMS and
# prints their sizes.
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
for exe in dist/Shellforge-"$version"-win*.exe; do
    printf '%-40s %7d bytes (%d KiB)\n' "$exe" "$(stat -c %s "$exe")" "$(( $(stat -c %s "$exe") / 1024 ))"
done
