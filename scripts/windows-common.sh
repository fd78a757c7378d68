# Shared by the Windows scripts (windows-deps, build-windows, test-windows): where the
# dependency prefix and its sources live, and the Debian packages the Windows steps need.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# The cross-built dependencies are kept outside the clone, so a fresh clone and a clean of the
# tree reuse them: SELVARO_WINDOWS_CACHE (default ~/.cache/selvaro-windows).
win_cache=${SELVARO_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/selvaro-windows}
# Sources that Debian's source archive lacks: shared/windows/sources beside the clone
# (<dir>/main and <dir>/shared), or SELVARO_WINDOWS_SOURCES.
win_sources=${SELVARO_WINDOWS_SOURCES:-$(cd "$root/.." && pwd)/shared/windows/sources}
# The Windows build of this tree (scripts/build-windows) and the program folder it lays out.
win_build=${SELVARO_WINDOWS_BUILD:-$root/build-windows}
win_dist=$win_build/dist
# On this shared machine the cross build is held to 8 jobs at most.
win_jobs=$((jobs > 8 ? 8 : jobs))

win_setup() {
    "$root/scripts/setup" "$root/scripts/packages-windows"
}

# The Debian source packages of the prefix, and the two archives from the shared sources.
win_debian_sources=(openssl qt6-base qt6-shadertools qt6-imageformats qt6-multimedia qtkeychain googletest
    cpp-httplib)
win_shared_sources=(qtcharts-everywhere-src-6.4.2.tar.xz qcoro-0.8.0.tar.xz)

# The newest version of a Debian source package (needs the deb-src entry of windows-deps).
win_source_version() {
    apt-cache showsrc --only-source "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -V | tail -1
}

# The prefix's key: the source versions, the compiler, the toolchain file and the dependency
# script itself, so a change of any of them builds a new prefix and an unchanged one is reused.
win_key() {
    local p v
    {
        for p in "${win_debian_sources[@]}"; do
            v=$(win_source_version "$p")
            [[ -n $v ]] || { echo "no source package $p (run scripts/windows-deps)" >&2; return 1; }
            echo "$p $v"
        done
        for p in "${win_shared_sources[@]}"; do grep " $p\$" "$win_sources/SHA256SUMS"; done
        x86_64-w64-mingw32-g++-posix -dumpfullversion
        dpkg-query -W -f='${Version}\n' mingw-w64-x86-64-dev
        cat "$root/cmake/mingw-w64-x86_64.cmake" "$root/scripts/windows-deps"
    } | sha256sum | cut -c1-16
}

# The finished prefix for this tree; fails with a hint when windows-deps has not built it.
win_prefix() {
    local key
    key=$(win_key) || return 1
    if [[ ! -f $win_cache/prefix-$key/.complete ]]; then
        echo "no Windows dependency prefix $win_cache/prefix-$key: run scripts/windows-deps first" >&2
        return 1
    fi
    echo "$win_cache/prefix-$key"
}

# Prints "label: N s" for a step's time.
win_step_time() {
    local label=$1 start=$2
    echo "$label: $((SECONDS - start)) s"
}
