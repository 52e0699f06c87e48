#!/usr/bin/env bash
# The inline display in Ardour 7.3's mixer, as a producer sees it: Ardour's GUI on the X display
# in DISPLAY (a window manager of its own), on JACK's dummy backend, opens a session whose track
# holds the LV2, and JACK's metronome clicks into the track. Two screenshots of the display while
# it clicks must differ, and two after the clicks have stopped (and the reduction has released)
# must not. The display is found on the screen by the theme's panel colour, which nothing else in
# Ardour's window has, and only its pixels are compared. Prints what it measured; exits non-zero
# on a failure.
# Usage: mixer-strip.sh SCRATCH LV2_FOLDER
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$1"
lv2="$2"
panel="#FDFBF6" # the light theme's panel, the display's background

rm -rf "$work"
mkdir -p "$work/home/.config/ardour7"
export HOME="$work/home" LV2_PATH="$lv2"
# A JACK server of the test's own, which Ardour finds running and connects to.
export JACK_DEFAULT_SERVER="pxstrip$$"
touch "$HOME/.config/ardour7/.a7" # Ardour has been run before: no first-run wizard

pids=()
jack=""
cleanup() {
    pkill -9 -f ardour-7.3.0 || true
    for p in "${pids[@]}"; do kill -9 "$p" 2> /dev/null || true; done
    # JACK's server is asked to stop and waited for: one killed outright stays in JACK's registry
    # of servers, and a few such leave no room for the next host's server.
    if [ -n "$jack" ]; then
        kill "$jack" 2> /dev/null || true
        for _ in $(seq 50); do kill -0 "$jack" 2> /dev/null || break; sleep 0.1; done
        kill -9 "$jack" 2> /dev/null || true
    fi
    wait 2> /dev/null || true
    # What the killed Ardour's client and the server leave in shared memory, named after this
    # run's server alone.
    rm -f /dev/shm/jack_"$JACK_DEFAULT_SERVER"_* /dev/shm/jack_sem.*_"$JACK_DEFAULT_SERVER"_*
}
trap cleanup EXIT
fail() { echo "FAILED: $*"; exit 1; }

PX_SESSION="$work/session" timeout 120 ardour7-lua "$here/ardour-strip-session.lua" > "$work/lua.log" 2>&1
grep -q '^done$' "$work/lua.log" || fail "no session: $(tail -3 "$work/lua.log")"

jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 1024 > "$work/jack.log" 2>&1 & jack=$!

openbox > "$work/openbox.log" 2>&1 & pids+=($!)
sleep 2
timeout 300 ardour "$work/session/strip.ardour" > "$work/ardour.log" 2>&1 & pids+=($!)

# The line of a window in the display's tree whose name matches, waiting up to `seconds`.
window() {
    local pattern="$1" seconds="$2"
    for _ in $(seq $((seconds * 5))); do
        local line; line="$(xwininfo -root -tree | grep -E "$pattern" | head -1 || true)"
        if [ -n "$line" ]; then echo "$line"; return 0; fi
        sleep 0.2
    done
    return 1
}
# "X Y WIDTH HEIGHT" of a window's tree line.
geometry() { sed -E 's/.* ([0-9]+)x([0-9]+)[+-][0-9-]+[+-][0-9-]+ +\+([0-9-]+)\+([0-9-]+).*/\3 \4 \1 \2/' <<< "$1"; }

# The session was made on the dummy backend: Ardour says the device changed, then asks which
# audio system to use. The first choice is ALSA; JACK is the second, a row below it.
dialog="$(window '\(has no name\): \("ardour-7' 60)" || fail "Ardour showed no dialog"
sleep 1
xdotool key Return
setup="$(window '"Audio/MIDI Setup"' 30)" || fail "no Audio/MIDI Setup dialog"
sleep 1
read -r x y w h <<< "$(geometry "$setup")"
xdotool mousemove $((x + 284)) $((y + 49)) click 1
sleep 1
xdotool mousemove $((x + 238)) $((y + 72)) click 1
sleep 2
setup="$(window '"Audio/MIDI Setup"' 5)" || fail "the setup dialog went away"
read -r x y w h <<< "$(geometry "$setup")"
xdotool mousemove $((x + w - 62)) $((y + h - 29)) click 1 # "Connect to JACK"
main="$(window '"strip - Ardour"' 60)" || fail "the session did not open"
sleep 3
read -r x y w h <<< "$(geometry "$main")"
xdotool mousemove $((x + w - 23)) $((y + 72)) click 1 # the "Mix" button: the mixer window
sleep 3

metro() { jack_lsp | grep -m1 '^metro:' || true; }
jack_metro -b 240 -f 880 -a 0.8 -d 80 > "$work/metro.log" 2>&1 & pids+=($!)
sleep 1
[ -n "$(metro)" ] || fail "no metronome"
for ch in 1 2; do jack_connect "$(metro)" "ardour:Drums/audio_in $ch"; done

shot() { import -window root "$work/$1.png"; }
# The display's place on the screen: where the panel colour is.
where() { convert "$work/$1.png" -fill black +opaque "$panel" -fill white -opaque "$panel" -trim -format '%wx%h%X%Y' info:; }
differing() {
    for s in "$1" "$2"; do convert "$work/$s.png" -crop "$3" +repage "$work/$s-strip.png"; done
    compare -metric AE "$work/$1-strip.png" "$work/$2-strip.png" null: 2>&1 || true
}

# The strip's "In" button, below the plug-in box: the track hears its input with the transport
# stopped (the session's monitoring choice is not shown as such by the GUI until it is pressed).
shot mixer
area="$(where mixer)"
case "$area" in 0x0*|'') fail "no display in the mixer strip";; esac
read -r ax ay <<< "$(sed -E 's/[0-9]+x[0-9]+\+([0-9]+)\+([0-9]+)/\1 \2/' <<< "$area")"
xdotool mousemove $((ax + 75)) $((ay + 96)) click 1 mousemove 5 5
sleep 2
shot playing1; sleep 0.5; shot playing2
for ch in 1 2; do jack_disconnect "$(metro)" "ardour:Drums/audio_in $ch"; done
sleep 8 # the reduction releases (after heavy work, over seconds), then rests
shot resting1; sleep 1.5; shot resting2
echo "display: $area"
echo "pixels differing while it clicks: $(differing playing1 playing2 "$area")"
echo "pixels differing at rest: $(differing resting1 resting2 "$area")"
echo "pixels differing between clicking and rest: $(differing playing1 resting1 "$area")"
