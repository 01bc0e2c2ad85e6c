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

# rs_clone_prefix FROM TO: makes TO a copy of the ready prefix FROM, with
# drives of its own (empty) and FROM's locale; for parallel test workers.
# Faster than making each anew, and each starts in the same state.
rs_clone_prefix() {
    local from=$1 to=$2
    rm -rf "$to" "$to-drives" "$to-locale"
    WINEPREFIX=$from wineserver -w
    cp -a "$from" "$to"
    [ -d "$from-locale" ] && cp -a "$from-locale" "$to-locale"
    mkdir -p "$to-drives/e" "$to-drives/f" "$to-drives/g"
    ln -sfn "$to-drives/e" "$to/dosdevices/e:"
    ln -sfn "$to-drives/f" "$to/dosdevices/f:"
    ln -sfn "$to-drives/g" "$to/dosdevices/g:"
}

# rs_new_xvfb FILE: starts an Xvfb on a display no other server holds (the
# server picks it), writes its number to FILE once it serves and sets
# RS_XVFB_PID.
rs_new_xvfb() {
    local file=$1 i
    rm -f "$file"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$file" >/dev/null 2>&1 &
    RS_XVFB_PID=$!
    for i in $(seq 100); do
        [ -s "$file" ] && return 0
        kill -0 "$RS_XVFB_PID" 2>/dev/null || break
        sleep 0.1
    done
    echo "Xvfb did not start" >&2
    return 1
}

# rs_start_xvfb: sets DISPLAY to a fresh Xvfb unless one is given.
rs_start_xvfb() {
    if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then return 0; fi
    local file
    file=$(mktemp)
    rs_new_xvfb "$file" || { rm -f "$file"; return 1; }
    export DISPLAY=":$(cat "$file")"
    rm -f "$file"
}

# rs_prefix_xvfb DIR: gives the prefix DIR an Xvfb of its own (see
# rs_prefix_display); RS_XVFB_PID is its process.
rs_prefix_xvfb() {
    rs_new_xvfb "$1.display"
}

# rs_prefix_display DIR: exports DISPLAY as the prefix DIR's own Xvfb when
# it has one that is up; else DISPLAY stays as it is.
rs_prefix_display() {
    local file="$1.display"
    [ -s "$file" ] || return 0
    local display
    display=":$(cat "$file")"
    DISPLAY=$display xdpyinfo >/dev/null 2>&1 && export DISPLAY=$display
    return 0
}

# rs_make_workers BASE N BASE1251 N1251 SPEC: fresh prefixes BASE and
# BASE1251 (the latter in code page 1251), N copies of the first
# (BASE-1 ... BASE-N) and N1251 of the second, each with its own drives and
# its own Xvfb, and SPEC, the CTest resource file that allots them to the
# tests ("wine" and "wine_cp1251"; see scripts/wine-launch). So no two Wine
# tests that run at once share a prefix, a drive or a display (the keyboard
# tests need their display's focus). rs_stop_workers BASE BASE1251 ends
# what it started.
rs_make_workers() {
    local base=$1 count=$2 base1251=$3 count1251=$4 spec=$5 i prefix
    rm -f "$spec" "$base/.rs-ready" "$base1251/.rs-ready"
    rs_make_prefix "$base" &
    RS_PREFIX_LANG=ru_RU.UTF-8 rs_make_prefix "$base1251"
    wait $!
    local workers=()
    for i in $(seq "$count"); do workers+=("$base-$i"); done
    for i in $(seq "$count1251"); do workers+=("$base1251-$i"); done
    for prefix in "${workers[@]}"; do
        case $prefix in
            "$base1251"-*) rs_clone_prefix "$base1251" "$prefix" ;;
            *) rs_clone_prefix "$base" "$prefix" ;;
        esac
        rs_prefix_xvfb "$prefix" || return 1
        echo "$RS_XVFB_PID" > "$prefix.xvfb"
    done
    {
        printf '{"version":{"major":1,"minor":0},"local":[{\n'
        printf '"wine":[%s],\n' "$(seq -s, -f '{"id":"%g","slots":1}' "$count")"
        printf '"wine_cp1251":[%s]\n' "$(seq -s, -f '{"id":"%g","slots":1}' "$count1251")"
        printf '}]}\n'
    } > "$spec"
}

rs_stop_workers() {
    local prefix
    for prefix in "$1"-[0-9]* "$2"-[0-9]*; do
        [ -f "$prefix/system.reg" ] || continue
        WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
        [ -s "$prefix.xvfb" ] && kill "$(cat "$prefix.xvfb")" 2>/dev/null
        rm -f "$prefix.display" "$prefix.busy" "$prefix.xvfb"
    done
    return 0
}
