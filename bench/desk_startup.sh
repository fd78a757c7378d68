#!/usr/bin/env bash
# Start to a live desk with a remembered session: selvaro_pharmacy from process start to the
# orders list painted with rows, against the local back end with its demo data, printed beside
# the minimal Qt window's first frame (goal: within 6x); then the same held to two cores.
# Run by scripts/bench (BUILD_DIR is its release build); it brings its own session vault.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
if [[ -z ${SELVARO_DESK_STARTUP_SERVICES:-} ]]; then
    exec env SELVARO_DESK_STARTUP_SERVICES=1 dbus-run-session -- "$root/scripts/with-test-services" "$0" "$@"
fi

data=$(mktemp -d)
"$build/bin/selvaro_backend" --data-dir "$data" --port 0 --seed demo >"$data/backend.log" 2>&1 &
backend=$!
trap 'kill "$backend" 2>/dev/null; wait "$backend" 2>/dev/null; rm -rf "$data"' EXIT
for _ in $(seq 300); do
    [[ -s "$data/connection.json" ]] && break
    kill -0 "$backend" 2>/dev/null || { cat "$data/backend.log" >&2; exit 1; }
    sleep 0.1
done
[[ -s "$data/connection.json" ]] || { echo "desk_startup.sh: the back end did not start" >&2; exit 1; }
while IFS='=' read -r key value; do
    export "$key=$value"
done < <(jq -r 'to_entries[] | select(.key | startswith("SELVARO_")) | "\(.key)=\(.value)"' \
    "$data/connection.json")
unset SELVARO_TEST  # the program as a pharmacist runs it
export QT_QPA_PLATFORM=${DESK_STARTUP_QPA:-offscreen}
email=$(jq -r '.accounts[0].email' "$data/connection.json")
password=$(jq -r '.accounts[0].password' "$data/connection.json")

# A fresh session before every run of the desk: a refresh token is spent at its first use.
credentials=$(jq -cn --arg e "$email" --arg p "$password" '{email: $e, password: $p, returnSecureToken: true}')
export DESK_STARTUP_CREDENTIALS=$credentials
prepare='token=$(curl -sf --cacert "$SELVARO_CA_FILE" -H "Content-Type: application/json" \
    -d "$DESK_STARTUP_CREDENTIALS" \
    "$SELVARO_IDENTITY_URL/v1/accounts:signInWithPassword?key=$SELVARO_API_KEY" | jq -r .refreshToken) \
    && [ -n "$token" ] && [ "$token" != null ] && "'"$build"'/tools/selvaro_store_session" "$token"'

runs="$build/bench/programs/desk_startup_runs"
desk=("$build/bin/selvaro_pharmacy" --exit-when-desk-live)
minimal="$build/bench/programs/minimal_label_window"
rounds=${DESK_STARTUP_ROUNDS:-15}
echo "-- all cores"
"$runs" "$rounds" "$prepare" -- "${desk[@]}" -- "$minimal"
echo "-- held to two cores (taskset -c 0,1)"
"$runs" "$rounds" "$prepare" -- taskset -c 0,1 "${desk[@]}" -- taskset -c 0,1 "$minimal"
