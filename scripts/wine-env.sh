# Shared by scripts/test, scripts/run and the CTest launcher: the throw-away
# Wine prefixes and their test drives. Source it; it defines functions only.
#
# A prefix has c: (its own drive_c, where the program is copied to c:\rs),
# e: removable, f: CD-ROM and g: fixed, each a folder beside the prefix.
# The default z: mapping (the Linux root) is removed, because the program
# writes into every drive root.
#
# A prefix may run in a locale of its own (RS_PREFIX_LANG when it is made,
# e.g. ru_RU.UTF-8 for the ANSI code page 1251). Wine takes the code page
# from the Unix locale of each process it starts, not from the prefix, so
# the locale is recorded in DIR/.rs-lang and rs_prefix_locale sets it again
# for every run; the tests' prefix keeps the caller's locale (1252 under
# C.UTF-8).

rs_wine_quiet() { WINEDEBUG=-all "$@" >/dev/null 2>&1; }

# rs_locale_ready LANG: whether glibc can set LANG (with LOCPATH as set).
rs_locale_ready() {
    [ "$(LC_ALL=$1 locale charmap 2>/dev/null)" = "${1#*.}" ]
}

# rs_prefix_locale DIR: exports the locale the prefix DIR was made with, if
# it has one: LANG and LC_ALL, and LOCPATH when the locale was compiled
# beside the prefix because the system does not carry it.
rs_prefix_locale() {
    local prefix=$1
    [ -f "$prefix/.rs-lang" ] || return 0
    local lang
    lang=$(cat "$prefix/.rs-lang")
    [ -d "$prefix-locale" ] && export LOCPATH="$prefix-locale"
    export LANG=$lang LC_ALL=$lang
}

# rs_make_prefix DIR: makes the prefix DIR and its drives once; idempotent.
# With RS_PREFIX_LANG set (LANGUAGE_TERRITORY.CHARMAP), the prefix is made
# and later run in that locale, compiled into DIR-locale with localedef
# when the system lacks it; the caller's own locale is left as it was.
rs_make_prefix() {
    local prefix=$1
    local drives="$prefix-drives"
    [ -f "$prefix/.rs-ready" ] && return 0
    rm -rf "$prefix" "$drives" "$prefix-locale"
    mkdir -p "$prefix" "$drives/e" "$drives/f" "$drives/g"
    local -x LANG=${LANG-} LC_ALL=${LC_ALL-} LOCPATH=${LOCPATH-}
    local lang=${RS_PREFIX_LANG:-}
    if [ -n "$lang" ]; then
        if ! rs_locale_ready "$lang"; then
            mkdir -p "$prefix-locale"
            localedef -i "${lang%%.*}" -f "${lang#*.}" "$prefix-locale/$lang" >/dev/null 2>&1 || true
        fi
        echo "$lang" > "$prefix/.rs-lang"
        rs_prefix_locale "$prefix" 2>/dev/null # bash itself cannot set it: LOCPATH is read at its start
        rs_locale_ready "$lang" || { echo "locale $lang cannot be made" >&2; return 1; }
    fi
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
