# Sourced by scripts/win32-wine.sh, as root and in a mount namespace of its own: a Debian 12 root
# with 32-bit Wine, its mounts, and qemu's i386 emulator registered in binfmt_misc.
# wine32 never goes on the host, where it breaks 64-bit Wine.

win32_root=$PWD/build/win32-wine/root
# What the cached root holds; a root made by another recipe is made again.
win32_recipe="bookworm minbase; qemu-user/bookworm-backports; wine wine32:i386 wine64"
win32_recipe+=" fonts-liberation"
win32_mounts=()
win32_binfmt=""
win32_binfmt_mounted=""

# The root comes from where the host's packages come from.
source "$(dirname "${BASH_SOURCE[0]}")/host-mirror.sh"

win32_mount() {
    mount "$@"
    win32_mounts+=("${!#}")
}

# /dev comes from the host, /dev/shm is a fresh one: Wine's server keeps its shared memory there.
win32_mount_all() {
    win32_mount -t proc proc "$win32_root/proc"
    win32_mount -t sysfs sysfs "$win32_root/sys"
    win32_mount --bind /dev "$win32_root/dev"
    win32_mount --bind /dev/pts "$win32_root/dev/pts"
    win32_mount -t tmpfs -o mode=1777,nosuid,nodev shm "$win32_root/dev/shm"
}

# The folders the tests need, read-only at the same paths as on the host.
win32_bind() {
    local dir
    for dir in "$@"; do
        mkdir -p "$win32_root$dir"
        win32_mount --bind -o ro "$dir" "$win32_root$dir"
    done
}

win32_umount_all() {
    local i
    for ((i = ${#win32_mounts[@]} - 1; i >= 0; i--)); do
        umount "${win32_mounts[i]}" 2>/dev/null || umount -l "${win32_mounts[i]}" || true
    done
    win32_mounts=()
}

# qemu 10 is in Debian 12's backports only, which the host's sources lack: it is fetched in the root
# and unpacked there. Debian 12's own qemu 7.2 takes about a minute per 32-bit Wine process.
win32_fetch_qemu() {
    chroot "$win32_root" sh -c 'cd /tmp && apt-get download -q qemu-user/bookworm-backports'
    rm -rf "$win32_root/opt/qemu"
    dpkg-deb -x "$win32_root"/tmp/qemu-user_*.deb "$win32_root/opt/qemu"
    rm -f "$win32_root"/tmp/qemu-user_*.deb
    # qemu takes the "-binfmt-P" ending to mean that the kernel passes the program's own argv[0].
    ln -sf usr/bin/qemu-i386 "$win32_root/opt/qemu/qemu-i386-binfmt-P"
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
        "$win32_root/opt/qemu/qemu-i386-binfmt-P" >"$dir/register"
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

win32_in_root() {
    chroot "$win32_root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
        DEBIAN_FRONTEND=noninteractive "$@"
}

# Makes the root unless a finished one of this recipe is there, mounts it and registers qemu.
win32_root_start() {
    # One run at a time in a checkout: a second would remake the root under the first.
    mkdir -p "$(dirname "$win32_root")"
    exec 9>"$(dirname "$win32_root")/lock"
    flock 9
    local stamp=$win32_root/.shellforge-recipe
    if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$win32_recipe" ]; then
        win32_mount_all
        win32_register_qemu
        return
    fi
    local mirror security
    mirror=$(host_mirror archive)
    security=$(host_mirror security)
    echo "Making a Debian 12 root with 32-bit Wine in $win32_root, from $mirror"
    # Our namespace has no mounts in a root left over by a run that was killed.
    rm -rf --one-file-system "$win32_root"
    mkdir "$win32_root"
    debootstrap --variant=minbase bookworm "$win32_root" "$mirror" >/dev/null
    {
        echo "deb $mirror bookworm main"
        echo "deb $mirror bookworm-updates main"
        echo "deb $mirror bookworm-backports main"
        [ -z "$security" ] || echo "deb $security bookworm-security main"
    } >"$win32_root/etc/apt/sources.list"
    # Nothing in the root starts a service.
    printf '#!/bin/sh\nexit 101\n' >"$win32_root/usr/sbin/policy-rc.d"
    chmod 755 "$win32_root/usr/sbin/policy-rc.d"
    win32_mount_all
    win32_in_root apt-get update -qq
    win32_fetch_qemu
    # wine32's i386 install scripts run through qemu, so it is registered first.
    win32_register_qemu
    win32_in_root dpkg --add-architecture i386
    win32_in_root apt-get update -qq
    win32_in_root apt-get install -y -qq --no-install-recommends \
        wine wine32:i386 wine64 fonts-liberation >/dev/null
    win32_in_root apt-get clean
    echo "$win32_recipe" >"$stamp"
}

win32_root_stop() {
    win32_umount_all
    win32_unregister_qemu
}
