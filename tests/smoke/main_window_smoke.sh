#!/usr/bin/env bash
# main_window_smoke.sh <vantrel executable> <output folder> [<settings line> <window title that must appear>]
# With the last two, the settings file holds that line as well and a window with that title must appear too.
# Needs an X display in VANTREL_TEST_DISPLAY (scripts/with-test-services starts one).
set -euo pipefail
app=$1 out=$2 extra_setting=${3:-} expected_title=${4:-}
: "${VANTREL_TEST_DISPLAY:?run through scripts/with-test-services}"
export DISPLAY=$VANTREL_TEST_DISPLAY QT_QPA_PLATFORM=xcb
mkdir -p "$out"
shot=$out/main-window.png
rm -f "$shot"
# The speech-model store must not set up the machine-wide models folder: point it below a plain file.
: >"$out/not-a-folder"
conf=${XDG_CONFIG_HOME:-$HOME/.config}/Vantrel/Vantrel.conf
mkdir -p "$(dirname "$conf")"
printf '[General]\nspeechModels.sharedRoot=%s\n%s\n' "$out/not-a-folder/models" "$extra_setting" >"$conf"

"$app" >"$out/app.log" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true' EXIT

found=""
for _ in $(seq 1 150); do
    if xwininfo -root -tree 2>/dev/null | grep -q '"Vantrel"'; then found=yes; break; fi
    kill -0 $pid 2>/dev/null || { echo "the application exited early:"; cat "$out/app.log"; exit 1; }
    sleep 0.1
done
[ -n "$found" ] || { echo "no window titled \"Vantrel\" appeared"; xwininfo -root -tree; exit 1; }
if [ -n "$expected_title" ]; then
    for _ in $(seq 1 50); do
        xwininfo -root -tree 2>/dev/null | grep -qF "\"$expected_title\"" && break
        sleep 0.1
    done
    xwininfo -root -tree 2>/dev/null | grep -qF "\"$expected_title\"" ||
        { echo "no window titled \"$expected_title\" appeared"; xwininfo -root -tree; exit 1; }
fi
sleep 1 # let the first frame paint
import -window root "$shot"

colours=$(identify -format '%k' "$shot")
echo "screenshot: $shot ($colours colours)"
[ "$colours" -gt 2 ] || { echo "the screenshot is blank"; exit 1; }
grep -q '^\[Vantrel Debug\] AppIcon: applied from AppIcon.png$' "$out/app.log" ||
    { echo "the icon was not applied:"; cat "$out/app.log"; exit 1; }
