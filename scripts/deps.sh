# Installs the Debian packages the build and the tests need, only those
# missing. Source it and call rs_install_deps.
rs_install_deps() {
    local wanted=(g++ cmake ninja-build googletest libgtest-dev libbenchmark-dev
                  g++-mingw-w64-x86-64-posix wine wine64 xvfb x11-utils imagemagick
                  clang lld libclang-rt-14-dev locales)
    local missing=() p
    for p in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "installing: ${missing[*]}"
    local sudo=
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >/dev/null
}
