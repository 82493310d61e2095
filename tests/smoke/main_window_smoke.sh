#!/usr/bin/env bash
# main_window_smoke.sh <vantrel executable> <output folder> [<settings line> <window title that must appear>]
# With the last two, the settings file holds that line as well and a window with that title must appear too.
# Needs an X display in VANTREL_TEST_DISPLAY (scripts/with-test-services starts one).
# Every step is time-stamped, and every X11 call, the image check and the application's end have a time-out of
# their own: on a loaded machine a call that waits for ever would only show as the test's own time-out, with no clue
# where.
set -euo pipefail
app=$1 out=$2 extra_setting=${3:-} expected_title=${4:-}
: "${VANTREL_TEST_DISPLAY:?run through scripts/with-test-services}"
export DISPLAY=$VANTREL_TEST_DISPLAY QT_QPA_PLATFORM=xcb
mkdir -p "$out"
shot=$out/main-window.png
rm -f "$shot"
started=$EPOCHREALTIME
step() { printf '[%s s] %s\n' "$(awk -v now="$EPOCHREALTIME" -v start="$started" 'BEGIN { printf "%6.2f", now - start }')" "$*"; }
bounded() { timeout -k 2 10 "$@"; } # one X11 call or image check: at most 10 s, then killed
# The speech-model store must not set up the machine-wide models folder: point it below a plain file.
: >"$out/not-a-folder"
conf=${XDG_CONFIG_HOME:-$HOME/.config}/Vantrel/Vantrel.conf
mkdir -p "$(dirname "$conf")"
printf '[General]\nspeechModels.sharedRoot=%s\n%s\n' "$out/not-a-folder/models" "$extra_setting" >"$conf"

"$app" >"$out/app.log" 2>&1 &
pid=$!
end_app() {
    kill "$pid" 2>/dev/null || return 0
    # It saves and quits on SIGTERM; one that does not end in time is killed rather than waited for.
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null && step "the application did not end within 10 s of SIGTERM; killed"
    wait "$pid" 2>/dev/null || true
}
trap end_app EXIT
step "started the application (pid $pid)"

# shows <title>: whether a window with exactly that title is on the display.
shows() { bounded xwininfo -root -tree 2>/dev/null | grep -qF "\"$1\""; }
# wait_for_window <title> <seconds>
wait_for_window() {
    local deadline=$((SECONDS + $2))
    until shows "$1"; do
        kill -0 $pid 2>/dev/null || { step "the application exited early:"; cat "$out/app.log"; exit 1; }
        [ $SECONDS -lt $deadline ] || { step "no window titled \"$1\" appeared"; bounded xwininfo -root -tree; exit 1; }
        sleep 0.1
    done
    step "window \"$1\" appeared"
}
wait_for_window Vantrel 30
[ -z "$expected_title" ] || wait_for_window "$expected_title" 10

# The first frame may not be painted yet: take screenshots until one shows more than the background.
deadline=$((SECONDS + 20)) colours=0
while :; do
    if bounded import -window root "$shot"; then
        colours=$(bounded identify -format '%k' "$shot") || colours=0
        step "screenshot: $shot ($colours colours)"
        [ "$colours" -le 2 ] || break
    else
        step "the screenshot failed or timed out"
    fi
    [ $SECONDS -lt $deadline ] || { step "the screenshot stayed blank"; exit 1; }
    sleep 0.2
done
grep -q '^\[Vantrel Debug\] AppIcon: applied from AppIcon.png$' "$out/app.log" ||
    { step "the icon was not applied:"; cat "$out/app.log"; exit 1; }
