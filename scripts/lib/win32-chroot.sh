# Sourced by scripts/win32-wine.sh: a Debian 12 root with 32-bit Wine, its i386 code run by qemu.
# As root and in a mount namespace of its own: the root comes from scripts/lib/wine-root.sh, and
# qemu's i386 emulator is registered in binfmt_misc. wine32 never goes on the host, where it
# breaks 64-bit Wine.

source scripts/lib/wine-root.sh

wine_root=$PWD/build/win32-wine/root
wine_root_suite=bookworm
wine_root_suites="bookworm bookworm-updates bookworm-backports"
wine_root_recipe="bookworm minbase; qemu-user/bookworm-backports; wine wine32:i386 wine64"
wine_root_recipe+=" fonts-liberation"
win32_binfmt=""
win32_binfmt_mounted=""

# qemu 10 is in Debian 12's backports only, which the host's sources lack: it is fetched in the root
# and unpacked there. Debian 12's own qemu 7.2 takes about a minute per 32-bit Wine process.
win32_fetch_qemu() {
    chroot "$wine_root" sh -c 'cd /tmp && apt-get download -q qemu-user/bookworm-backports'
    rm -rf "$wine_root/opt/qemu"
    dpkg-deb -x "$wine_root"/tmp/qemu-user_*.deb "$wine_root/opt/qemu"
    rm -f "$wine_root"/tmp/qemu-user_*.deb
    # qemu takes the "-binfmt-P" ending to mean that the kernel passes the program's own argv[0].
    ln -sf usr/bin/qemu-i386 "$wine_root/opt/qemu/qemu-i386-binfmt-P"
}

# Under a name of our own, so that a registration already there stays as it was; the newest entry
# is the one the kernel asks first. F opens the emulator now, so that it serves inside the root too.
win32_register_qemu() {
    local dir=/proc/sys/fs/binfmt_misc
    if [ ! -e "$dir/register" ]; then
        mount -t binfmt_misc binfmt_misc "$dir"
        win32_binfmt_mounted=$dir
    fi
    local magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
    local mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
    win32_binfmt=shellforge-i386-$$
    printf ':%s:M::%s:%s:%s:POF' "$win32_binfmt" "$magic" "$mask" \
        "$wine_root/opt/qemu/qemu-i386-binfmt-P" >"$dir/register"
}

win32_unregister_qemu() {
    if [ -n "$win32_binfmt" ] && [ -e "/proc/sys/fs/binfmt_misc/$win32_binfmt" ]; then
        echo -1 >"/proc/sys/fs/binfmt_misc/$win32_binfmt"
    fi
    win32_binfmt=""
    if [ -n "$win32_binfmt_mounted" ]; then
        umount "$win32_binfmt_mounted" || true
        win32_binfmt_mounted=""
    fi
}

wine_root_install() {
    win32_fetch_qemu
    # wine32's i386 install scripts run through qemu, so it is registered first.
    win32_register_qemu
    wine_root_run dpkg --add-architecture i386
    wine_root_run apt-get update -qq
    wine_root_run apt-get install -y -qq --no-install-recommends \
        wine wine32:i386 wine64 fonts-liberation >/dev/null
}

# Makes the root unless a finished one is there, mounts it and registers qemu.
win32_root_start() {
    wine_root_start
    [ -n "$win32_binfmt" ] || win32_register_qemu
}

win32_root_stop() {
    wine_root_stop
    win32_unregister_qemu
}
