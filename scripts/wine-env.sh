# Shared by scripts/test, scripts/run and the CTest launcher: the throw-away
# Wine prefixes and their test drives. Source it; it defines functions only.
#
# A prefix has c: (its own drive_c, where the program is copied to c:\rs),
# e: removable, f: CD-ROM and g: fixed, each a folder beside the prefix.
# The default z: mapping (the Linux root) is removed, because the program
# writes into every drive root.

rs_wine_quiet() { WINEDEBUG=-all "$@" >/dev/null 2>&1; }

# rs_make_prefix DIR: makes the prefix DIR and its drives once; idempotent.
rs_make_prefix() {
    local prefix=$1
    local drives="$prefix-drives"
    [ -f "$prefix/.rs-ready" ] && return 0
    rm -rf "$prefix" "$drives"
    mkdir -p "$prefix" "$drives/e" "$drives/f" "$drives/g"
    export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    wineboot --init >/dev/null 2>&1 || true
    wineserver -w
    rm -f "$prefix/dosdevices/z:"
    ln -sfn "$drives/e" "$prefix/dosdevices/e:"
    ln -sfn "$drives/f" "$prefix/dosdevices/f:"
    ln -sfn "$drives/g" "$prefix/dosdevices/g:"
    wine reg add 'HKLM\Software\Wine\Drives' /v e: /d floppy /f >/dev/null 2>&1
    wine reg add 'HKLM\Software\Wine\Drives' /v f: /d cdrom /f >/dev/null 2>&1
    wine reg add 'HKLM\Software\Wine\Drives' /v g: /d hd /f >/dev/null 2>&1
    # No crash dialogs: a crash fails the test instead of waiting for a click.
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
    # Drive types take effect once the wineserver has restarted; let it stop
    # by itself so the registry is written out.
    wineserver -w
    mkdir -p "$prefix/drive_c/rs"
    touch "$prefix/.rs-ready"
}

# rs_start_xvfb: sets DISPLAY to a fresh Xvfb unless one is given.
rs_start_xvfb() {
    if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then return 0; fi
    local n
    for n in $(seq 90 120); do
        [ -e "/tmp/.X$n-lock" ] && continue
        Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
        RS_XVFB_PID=$!
        export DISPLAY=":$n"
        sleep 1
        return 0
    done
    echo "no free display for Xvfb" >&2
    return 1
}
