#!/usr/bin/env bash
# What an open editor costs in real LV2 hosts: jalv on JACK's dummy backend under Xvfb, with the
# editor open, idle and while the demo drum loop plays into the plug-in, for our plug-in at scales
# 1 and 2 and for the peers Calf Compressor and ZamCompX2, measured the same way in the same run.
# Two hosts: jalv.gtk3, where Calf's GTK 2 editor cannot be embedded (jalv shows its own generic
# controls for it, "UI: None" in its log, so that row is the host with no plug-in editor at all),
# and jalv.qt5, where suil embeds Calf's own editor (GTK 2 in Qt) and the X11 editors of ours and
# ZamCompX2. Reports the host process's CPU (user + system), the part of it in the host's
# user-interface threads, and the X server's over the same windows, in % of one core; last the
# time from starting the host to its window.
# Usage: bench/editor-host-cpu.sh [SECONDS_PER_WINDOW] [LV2_FOLDER]
# Needs: jalv, jackd2, sndfile-tools, calf-plugins, zam-plugins, xvfb, and Qt's X11 extras for
# suil's X11-in-Qt wrapper (scripts/setup.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-12}"
ours="${2:-$root/build/PXFetComp_artefacts/Release/LV2}"
loop="$root/out/demo-drums.wav"
[ -f "$loop" ] || "$root/build/tools/pxhost" demo "$root/out" > /dev/null

work="$(mktemp -d)"
export HOME="$work/home" # a scratch preference file: the theme new instances start with
mkdir -p "$HOME/Quillmere"
export JACK_NO_AUDIO_RESERVATION=1 JACK_DEFAULT_SERVER="pxbench$$"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

jackd --no-realtime -d dummy -r 48000 -p 256 > "$work/jackd.log" 2>&1 &
pids+=($!)
display=":$((90 + $$ % 100))"
Xvfb "$display" -screen 0 2560x1600x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
xserver=$!
pids+=("$xserver")
export DISPLAY="$display"
sleep 2

# CPU time in nanoseconds from each thread's scheduler statistics: the 10 ms ticks of
# /proc/PID/stat are too coarse for an editor at rest, which costs a few ticks a second.
threadTime() { awk '{ print $1 }' "$1/schedstat" 2>/dev/null || echo 0; }
ticks() { # PID: all of its threads
    local sum=0 task
    for task in /proc/"$1"/task/*; do sum=$((sum + $(threadTime "$task"))); done
    echo "$sum"
}
# The host's user-interface threads: its main thread, where every editor here draws, JUCE's timer
# thread and Qt's X event reader; the rest is the audio (JACK's process thread) and the host's own
# housekeeping.
uiTicks() {
    local sum=0 task
    for task in /proc/"$1"/task/*; do
        if [ "${task##*/}" = "$1" ] || grep -qE '^(JUCE|QXcb)' "$task/comm" 2>/dev/null; then
            sum=$((sum + $(threadTime "$task")))
        fi
    done
    echo "$sum"
}
percent() { # NANOSECONDS_BEFORE NANOSECONDS_AFTER
    awk -v a="$1" -v b="$2" -v s="$seconds" 'BEGIN { printf "%.2f", 100 * (b - a) / (1e9 * s) }'
}
# The host's, its user interface's and the X server's CPU over one window.
window() { # HOST_PID
    local h0 u0 x0 h1 u1 x1
    h0="$(ticks "$1")"; u0="$(uiTicks "$1")"; x0="$(ticks "$xserver")"
    sleep "$seconds"
    h1="$(ticks "$1")"; u1="$(uiTicks "$1")"; x1="$(ticks "$xserver")"
    echo "$(percent "$h0" "$h1") $(percent "$u0" "$u1") $(percent "$x0" "$x1")"
}

printf '%-42s %7s %7s %7s %8s %8s %8s %8s\n' "editor open in" "idle" "UI" "X" "playing" "UI" "X" "window"
measure() { # HOST LABEL URI SCALE DARK
    local host="$1" label="$2" uri="$3" scale="$4" dark="$5" name="pxbench-host-$RANDOM"
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="darkMode" val="%s"/>\n</PROPERTIES>\n' \
        "$dark" > "$HOME/Quillmere/Plugins.settings"
    local start
    start="$(date +%s%N)"
    # jalv.qt5 takes no options: its JACK client is named after the plug-in, as its log says.
    local options=(-x --jack-name "$name")
    [ "$host" = jalv.qt5 ] && options=()
    GDK_SCALE="$scale" QT_SCALE_FACTOR="$scale" LV2_PATH="$ours:/usr/lib/lv2" \
        "$host" "${options[@]}" "$uri" > "$work/jalv.log" 2>&1 &
    local hostPid=$!
    pids+=("$hostPid")
    # Open: the host's window is mapped once the editor has been drawn.
    local opened=""
    for _ in $(seq 1 200); do
        if xwininfo -root -tree 2>/dev/null | grep -q "$name\|$(basename "$uri")\|PX FET\|Compressor\|ZamComp"; then
            opened="$(( ($(date +%s%N) - start) / 1000000 )) ms"
            break
        fi
        sleep 0.05
    done
    sleep 3
    [ "$host" = jalv.qt5 ] && name="$(sed -n 's/^JACK Name: *//p' "$work/jalv.log" | head -1)"
    local idle
    idle="$(window "$hostPid")"

    sndfile-jackplay -l 0 "$loop" > /dev/null 2>&1 &
    local player=$!
    pids+=("$player")
    sleep 1
    local inputs
    # Port names may hold spaces (jalv.qt5 names the client after the plug-in): split at the tab.
    mapfile -t inputs < <(jack_lsp -t "$name" 2>/dev/null | paste - - | awk -F '\t' '$NF ~ /audio/ && $1 ~ /:.*in/ { print $1 }' | head -2)
    local outputs
    mapfile -t outputs < <(jack_lsp jackplay: 2>/dev/null | head -2)
    for i in 0 1; do
        [ -n "${inputs[$i]:-}" ] && [ -n "${outputs[$i]:-}" ] && jack_connect "${outputs[$i]}" "${inputs[$i]}" 2>/dev/null || true
    done
    sleep 1
    local playing
    playing="$(window "$hostPid")"
    kill "$player" "$hostPid" 2>/dev/null || true
    wait "$player" "$hostPid" 2>/dev/null || true
    read -r hostIdle uiIdle xIdle <<< "$idle"
    read -r hostPlaying uiPlaying xPlaying <<< "$playing"
    printf '%-42s %6s%% %6s%% %6s%% %7s%% %7s%% %7s%% %8s\n' "$host: $label" "$hostIdle" "$uiIdle" "$xIdle" "$hostPlaying" "$uiPlaying" \
        "$xPlaying" "${opened:-?}"
}

ours_uri="https://pelmora.audio/plugins/px-fet-comp"
calf_uri="http://calf.sourceforge.net/plugins/Compressor"
zam_uri="urn:zamaudio:ZamCompX2"
measure jalv.gtk3 "PX FET Comp, scale 1, light" "$ours_uri" 1 0
measure jalv.gtk3 "PX FET Comp, scale 1, dark" "$ours_uri" 1 1
measure jalv.gtk3 "PX FET Comp, scale 2, light" "$ours_uri" 2 0
measure jalv.gtk3 "PX FET Comp, scale 2, dark" "$ours_uri" 2 1
measure jalv.gtk3 "Calf (jalv's own controls)" "$calf_uri" 1 0
measure jalv.gtk3 "ZamCompX2" "$zam_uri" 1 0
measure jalv.qt5 "PX FET Comp, scale 1" "$ours_uri" 1 0
measure jalv.qt5 "PX FET Comp, scale 2" "$ours_uri" 2 0
measure jalv.qt5 "Calf's own editor" "$calf_uri" 1 0
measure jalv.qt5 "ZamCompX2" "$zam_uri" 1 0
