# Sourced: a Debian root under build/ with a Wine other than the host's, for the Windows tests.
# As root and in a mount namespace of its own: the root (kept for the next run), its mounts, an X
# server, a prefix owned by nobody, and whole test programs counted from GoogleTest's lines.
#
# The caller sets, before wine_root_start:
#   wine_root         the root's folder;
#   wine_root_suite   the Debian release (bookworm, trixie);
#   wine_root_suites  the suites of its sources, besides the security one;
#   wine_root_recipe  what the root holds: a root made by another recipe is made again;
# and defines wine_root_install, which installs its packages once the root is mounted.

wine_root_mounts=()

# The root comes from where the host's packages come from.
source "$(dirname "${BASH_SOURCE[0]}")/host-mirror.sh"
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
source "$(dirname "${BASH_SOURCE[0]}")/counts.sh"

wine_root_mount() {
    mount "$@"
    wine_root_mounts+=("${!#}")
}

# /dev comes from the host, /dev/shm is a fresh one: Wine's server keeps its shared memory there.
wine_root_mount_all() {
    wine_root_mount -t proc proc "$wine_root/proc"
    wine_root_mount -t sysfs sysfs "$wine_root/sys"
    wine_root_mount --bind /dev "$wine_root/dev"
    wine_root_mount --bind /dev/pts "$wine_root/dev/pts"
    wine_root_mount -t tmpfs -o mode=1777,nosuid,nodev shm "$wine_root/dev/shm"
}

# The folders the tests need, read-only at the same paths as on the host.
wine_root_bind() {
    local dir
    for dir in "$@"; do
        mkdir -p "$wine_root$dir"
        wine_root_mount --bind -o ro "$dir" "$wine_root$dir"
    done
}

# What the test programs read besides themselves, at the paths the host's Wine sees them at:
# examples/, and the real states beside the checkout where they are there (the tests that read
# them skip, saying so, where they are not).
wine_root_bind_states() {
    local samples
    samples=$(cd .. && pwd)/shared/samples
    wine_root_bind "$PWD/examples"
    if [ -d "$samples" ]; then
        wine_root_bind "$samples"
    else
        echo "no $samples: the tests that read it skip"
    fi
}

wine_root_umount_all() {
    local i
    for ((i = ${#wine_root_mounts[@]} - 1; i >= 0; i--)); do
        umount "${wine_root_mounts[i]}" 2>/dev/null || umount -l "${wine_root_mounts[i]}" || true
    done
    wine_root_mounts=()
}

wine_root_run() {
    chroot "$wine_root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
        DEBIAN_FRONTEND=noninteractive "$@"
}

# Makes the root unless a finished one of this recipe is there, and mounts it.
wine_root_start() {
    # One run at a time in a checkout: a second would remake the root under the first.
    mkdir -p "$(dirname "$wine_root")"
    exec 9>"$(dirname "$wine_root")/lock"
    flock 9
    local stamp=$wine_root/.shellforge-recipe
    if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wine_root_recipe" ]; then
        wine_root_mount_all
        return
    fi
    local mirror security suite start=$SECONDS
    mirror=$(host_mirror archive)
    security=$(host_mirror security)
    echo "Making a Debian $wine_root_suite root in $wine_root, from $mirror"
    # Our namespace has no mounts in a root left over by a run that was killed.
    rm -rf --one-file-system "$wine_root"
    mkdir "$wine_root"
    debootstrap --variant=minbase "$wine_root_suite" "$wine_root" "$mirror" >/dev/null
    {
        for suite in $wine_root_suites; do
            echo "deb $mirror $suite main"
        done
        [ -z "$security" ] || echo "deb $security $wine_root_suite-security main"
    } >"$wine_root/etc/apt/sources.list"
    # Nothing in the root starts a service.
    printf '#!/bin/sh\nexit 101\n' >"$wine_root/usr/sbin/policy-rc.d"
    chmod 755 "$wine_root/usr/sbin/policy-rc.d"
    wine_root_mount_all
    wine_root_run apt-get update -qq
    wine_root_install
    wine_root_run apt-get clean
    echo "$wine_root_recipe" >"$stamp"
    echo "the root: $((SECONDS - start)) s"
}

wine_root_display=""
wine_root_home=""

# The X server runs on the host: its abstract socket reaches into the root. It does not keep the
# root's lock (fd 9), should it outlive us.
wine_root_display_start() {
    xvfb_start DISPLAY 9>&-
    export DISPLAY
    wine_root_display=$DISPLAY
}

# A 64-bit prefix of its own, made with the given wine (the root's 64-bit loader), inside the root
# as nobody, so that file permissions bind in the tests.
wine_root_prefix_start() {
    local wine=$1 start=$SECONDS
    wine_root_home=$(mktemp -d "$wine_root/tmp/shellforge-wine.XXXXXX")
    wine_root_home=${wine_root_home#"$wine_root"}
    chown nobody:nogroup "$wine_root$wine_root_home"
    # No TMPDIR, as on the host: with it set, Wine 10's wineserver aborts ("free(): invalid
    # pointer") before it serves anything.
    as_nobody=(chroot "$wine_root" setpriv --reuid=nobody --regid=nogroup --clear-groups
        env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME="$wine_root_home"
        WINEPREFIX="$wine_root_home/prefix" WINEARCH=win64 WINEDEBUG=-all
        WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY="$DISPLAY")
    echo "Making a Wine prefix on display $DISPLAY"
    as_nobody "$wine" wineboot -i >/dev/null 2>&1
    as_nobody wineserver -w
    # No window manager: a virtual desktop spares every GUI process a 2 s wait for one.
    as_nobody "$wine" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
    as_nobody "$wine" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f \
        >/dev/null 2>&1
    as_nobody wineserver -w
    as_nobody wineserver -p
    as_nobody "$wine" cmd /c exit >/dev/null 2>&1
    echo "the prefix: $((SECONDS - start)) s"
}

# None of them keeps the root's lock (fd 9), should one outlive us.
as_nobody() { "${as_nobody[@]}" "$@" </dev/null 9>&-; }

# Ends the prefix's processes, the prefix, the X server and the mounts; safe to call at any point.
wine_root_stop() {
    if [ -n "$wine_root_home" ]; then
        as_nobody wineserver -k >/dev/null 2>&1 || true
        rm -rf "$wine_root$wine_root_home"
        wine_root_home=""
    fi
    xvfb_stop "$wine_root_display"
    wine_root_display=""
    wine_root_umount_all
}

# A whole test program, counted from GoogleTest's closing lines (scripts/lib/counts.sh). Takes the
# label to print and the command that runs the program (a .exe) as nobody.
# Under qemu's user-mode emulator a process that starts another (the fake browser, the screen
# reader) has been seen to hang for good in its emulated fork, with the machine idle: a program
# that does not end in its time has every test program's process ended and runs once more. Its
# second run alone counts; a test that fails is never run again.
wine_root_run_program() {
    local label=$1 start=$SECONDS name arg out status=0
    shift
    for arg in "$@"; do [[ $arg != *.exe ]] || name=$(basename "$arg" .exe); done
    echo "== $label"
    out=$(mktemp)
    (set -o pipefail; timeout 900 "${as_nobody[@]}" "$@" </dev/null 9>&- 2>&1 | tee "$out") &
    wait $! || status=$?
    if [ "$status" -eq 124 ]; then
        echo "$name: no end in 900 s, a process of it hung; its processes ended, it runs once more"
        pkill -KILL -u nobody -f 'tests[/\\]windows[/\\]' || true
        status=0
        (set -o pipefail; timeout 900 "${as_nobody[@]}" "$@" </dev/null 9>&- 2>&1 | tee "$out") &
        wait $! || status=$?
    fi
    count_output gtest "$out" "$status"
    rm -f "$out"
    echo "$name: $((SECONDS - start)) s"
}
