#!/usr/bin/env bash
# Builds the release into dist/: the two .exe files and the web edition's page, with SHA256SUMS.
# The .exe files are stripped and statically linked (see cmake/mingw.cmake) and checked to need no
# DLL beyond Windows' own; the page comes from the web preset. Prints their sizes, with a warning
# when the 32-bit .exe passes 440 KiB or the page is larger than that .exe.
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
bash scripts/lib/check-imports.sh dist/Shellforge-"$version"-win*.exe
cmake --preset web >/dev/null
cmake --build --preset web
cp build/web/Shellforge.html "dist/Shellforge-$version.html"
# The hosted site's folder (the web preset's second output) for a static host, made anew so that
# no file of an older release stays in it.
site=Shellforge-$version-site
rm -rf "dist/$site"
cp -r build/web/site "dist/$site"
(cd dist && sha256sum Shellforge-"$version"-win*.exe "Shellforge-$version.html" "$site"/* > SHA256SUMS &&
    cat SHA256SUMS)
# The 32-bit .exe is the download for any Windows, and is meant to stay within 440 KiB. A
# printed figure, not a failure: see the README's release section for where the bytes go.
limit=$((440 * 1024))
for file in dist/Shellforge-"$version"-win*.exe "dist/Shellforge-$version.html" "dist/$site"/*; do
    size=$(stat -c %s "$file")
    printf '%-52s %7d bytes (%5.1f KiB)\n' "$file" "$size" "$(awk -v s="$size" 'BEGIN { print s / 1024 }')"
    if [[ $file == *-win32.exe ]] && ((size > limit)); then
        echo "WARNING: $file is $((size - limit)) bytes over its aim of 440 KiB ($limit bytes)" >&2
    fi
done
# The page is meant to be no larger than the 32-bit .exe; again a figure, not a failure.
page=$(stat -c %s "dist/Shellforge-$version.html")
exe32=$(stat -c %s "dist/Shellforge-$version-win32.exe")
if ((page > exe32)); then
    echo "WARNING: the page is $((page - exe32)) bytes larger than the 32-bit .exe ($exe32 bytes)" >&2
fi
