#!/usr/bin/env bash
# Builds zlib for the web build with emcc, from Debian's own zlib source package.
# Debian's 1.2.13, the zlib that the Windows build links through libz-mingw-w64-dev, so both pack
# alike, fetched with apt-get source through a private apt configuration, and built into
# OUT/include and OUT/lib/libz.a. The host's apt sources are only read, for its mirror: the deb-src
# line, the package lists and apt's cache live in OUT/apt. emscripten's own zlib port would
# download from elsewhere.
# Usage: web-zlib.sh OUT   (does nothing when OUT already holds this recipe's build)
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/host-mirror.sh

out=$(realpath -m "${1:?usage: web-zlib.sh OUT}")
# The exact Debian version: the page is reproducible only from the same zlib.
package=zlib
version=1:1.2.13.dfsg-1
upstream=1.2.13
cflags=(-Os -DHAVE_UNISTD_H "-ffile-prefix-map=$out/src=zlib")
sources=(adler32 crc32 deflate infback inffast inflate inftrees trees zutil
         compress uncompr gzclose gzlib gzread gzwrite)
recipe="$package=$version; emcc $(emcc -dumpversion); ${cflags[*]}; ${sources[*]}"
if [ -f "$out/lib/libz.a" ] && [ "$(cat "$out/recipe" 2>/dev/null)" = "$recipe" ]; then
    exit 0
fi
for tool in apt-get dpkg-source emcc emar; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/deps.sh" >&2; exit 2; }
done

rm -rf "$out"
mkdir -p "$out/apt/lists/partial" "$out/apt/cache/archives/partial" "$out/src"
mirror=$(host_mirror archive)
echo "deb-src $mirror bookworm main" >"$out/apt/sources.list"
apt=(apt-get -q -o Dir::Etc::sourcelist="$out/apt/sources.list" -o Dir::Etc::sourceparts=-
     -o Dir::State::Lists="$out/apt/lists" -o Dir::Cache="$out/apt/cache")
# As root apt downloads as _apt, who may not write here; the files are checked against the
# signed index either way.
[ "$(id -u)" -ne 0 ] || apt+=(-o APT::Sandbox::User=root)
echo "== zlib: $package $version from $mirror"
timeout 300 "${apt[@]}" update >/dev/null
# apt-get checks each file's hash against the Sources index that the archive's key signs, so
# dpkg-source need not check the .dsc's own signature (the Debian keyring is not installed).
(cd "$out/src" && timeout 300 "${apt[@]}" source --download-only "$package=$version" >/dev/null)
dsc=$out/src/${package}_${version#*:}.dsc
[ -f "$dsc" ] || { echo "apt-get source gave no $dsc" >&2; exit 1; }
(cd "$out/src" && dpkg-source -q --no-check -x "$dsc" zlib >/dev/null)
grep -q "#define ZLIB_VERSION \"$upstream\"" "$out/src/zlib/zlib.h" ||
    { echo "$dsc is not zlib $upstream" >&2; exit 1; }

mkdir -p "$out/obj" "$out/include" "$out/lib"
objects=()
for name in "${sources[@]}"; do
    emcc "${cflags[@]}" -c "$out/src/zlib/$name.c" -o "$out/obj/$name.o"
    objects+=("$out/obj/$name.o")
done
# llvm-ar writes no dates or owners: the same objects give the same archive.
emar rcs "$out/lib/libz.a" "${objects[@]}"
cp "$out/src/zlib/zlib.h" "$out/src/zlib/zconf.h" "$out/include/"
echo "$recipe" >"$out/recipe"
echo "  built $out/lib/libz.a ($(stat -c %s "$out/lib/libz.a") bytes)"
