# Shared by the scripts: paths and the configure/build step.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# SELVARO_JOBS caps the build and test parallelism (several builds on one machine).
jobs=${SELVARO_JOBS:-$(nproc 2>/dev/null || echo 2)}

# configure_and_build BUILD_DIR [cmake args...] [-- targets...]
# Without targets everything is built.
configure_and_build() {
    local dir=$1
    shift
    local args=() targets=()
    while (($#)); do
        if [[ $1 == -- ]]; then
            shift
            targets=("$@")
            break
        fi
        args+=("$1")
        shift
    done
    cmake -S "$root" -B "$dir" -G Ninja "${args[@]}" >/dev/null
    if ((${#targets[@]})); then
        cmake --build "$dir" --parallel "$jobs" --target "${targets[@]}"
    else
        cmake --build "$dir" --parallel "$jobs"
    fi
}
