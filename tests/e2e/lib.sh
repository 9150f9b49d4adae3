# Machinery for the end-to-end run of the standalone app: a private X display and JACK server,
# the app's life cycle, mouse input, screenshots, recordings and checks.
# Sourced by run-e2e.sh; every process started here is stopped by e2e_cleanup, and only those.

APP_NAME="Corvane Reverb"
APP_IN_PORTS="$APP_NAME:in_1,$APP_NAME:in_2"
APP_OUT_PORTS="$APP_NAME:out_1,$APP_NAME:out_2"

declare -a E2E_PIDS=()      # everything we started, stopped in reverse order
E2E_FAILURES=0
E2E_APP_PID=""
E2E_APP_RUN=0
E2E_WINDOW=""

log() { printf '[e2e %5.1fs] %s\n' "$(e2e_elapsed)" "$*"; }
e2e_elapsed() { awk -v s="$E2E_START" -v n="$(date +%s.%N)" 'BEGIN { printf "%.1f", n - s }'; }

# ---------------------------------------------------------------- checks

# check DESCRIPTION AWK_EXPRESSION: records a failure and carries on, so one run shows every fault.
check() {
    local what=$1 expr=$2
    if awk "BEGIN { exit !($expr) }" </dev/null; then
        log "ok    $what   ($expr)"
    else
        log "FAIL  $what   ($expr)"
        E2E_FAILURES=$((E2E_FAILURES + 1))
    fi
}

# require DESCRIPTION COMMAND...: a step the rest depends on; stops the run when it fails.
require() {
    local what=$1
    shift
    if "$@"; then
        log "ok    $what"
    else
        log "FAIL  $what"
        E2E_FAILURES=$((E2E_FAILURES + 1))
        exit 1
    fi
}

# bounded COMMAND...: an X or ImageMagick tool, which has no bound of its own, under a hang guard
# far above what a loaded machine needs. The whole run's stop waits for a running command, so one
# that hangs is killed here and ends the run with its verdict and logs, also from a subshell
# ($(...), a pipeline) and from a silenced poll; any other failure is the caller's to judge.
E2E_CALL_BOUND_S=60
bounded() {
    local status=0
    timeout -k 5 "$E2E_CALL_BOUND_S" "$@" || status=$?
    ((status == 124 || status == 137)) || return "$status"
    log "FAIL  hung for $E2E_CALL_BOUND_S s and was stopped: $*" >&3
    [[ $BASHPID == "$$" ]] || kill -USR2 "$$" # exit alone would only leave the subshell
    exit 1
}

# wait_for SECONDS COMMAND...: polls every 0.1 s until the command succeeds.
wait_for() {
    local deadline
    deadline=$(awk -v n="$(date +%s.%N)" -v t="$1" 'BEGIN { printf "%.1f", n + t }')
    shift
    until "$@" >/dev/null 2>&1; do
        awk -v d="$deadline" -v n="$(date +%s.%N)" 'BEGIN { exit !(n > d) }' && return 1
        sleep 0.1
    done
}

# ---------------------------------------------------------------- processes

# Closes run-e2e.sh's copies of its output (fds 3, 4): nothing left behind holds CTest's pipe open.
e2e_start_bg() { # LOGFILE COMMAND...: starts a command in the background and remembers its pid
    local logfile=$1
    shift
    "$@" >"$logfile" 2>&1 </dev/null 3>&- 4>&- &
    E2E_LAST_PID=$!
    E2E_PIDS+=("$E2E_LAST_PID")
}

# A JACK server that lost a client takes about 5 s to give it up: killed before it has, it stays
# in the machine's table of eight servers, and eight such leftovers fail every later run.
e2e_stop_pid() { # PID: TERM, then KILL after 20 s
    local pid=$1
    kill -0 "$pid" 2>/dev/null || return 0
    kill -TERM "$pid" 2>/dev/null || true
    wait_for 20 bash -c "! kill -0 $pid" || kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

e2e_cleanup() {
    local i
    for ((i = ${#E2E_PIDS[@]} - 1; i >= 0; i--)); do
        e2e_stop_pid "${E2E_PIDS[i]}"
    done
    E2E_PIDS=()
    [[ -n "${E2E_HOME:-}" && -d "$E2E_HOME" ]] && rm -rf -- "$E2E_HOME"
}

# Prints what the app, the JACK server and the X server said: CI output shows why a run failed.
e2e_dump_logs() {
    local f
    for f in "$E2E_OUT"/*.log; do
        [[ -s "$f" ]] || continue
        echo "----- $(basename "$f") (last 60 lines)"
        tail -n 60 "$f"
    done
    if [[ -f "$E2E_OUT/settings.xml" ]]; then
        echo "----- settings.xml"
        cut -c1-300 "$E2E_OUT/settings.xml"
    fi
}

# ---------------------------------------------------------------- display and audio server

# Per-step bounds below only guard against a hang: a loaded machine may take many times the
# usual time for any step, and each wait ends as soon as its condition holds (or what it waits
# on has died).

# A display number nobody uses: from a random base, skipping numbers with a lock or socket;
# if another run takes the number first, our server exits and the next number is tried.
e2e_start_display() {
    local base=$((100 + RANDOM % 800)) n try up
    for ((try = 0; try < 20; try++)); do
        n=$((base + try))
        [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
        e2e_start_bg "$E2E_OUT/xvfb.log" Xvfb ":$n" -screen 0 1920x1200x24 -nolisten tcp -noreset
        up="[[ -S /tmp/.X11-unix/X$n ]] && DISPLAY=:$n timeout -k 5 30 xdotool getdisplaygeometry"
        wait_for 60 bash -c "! kill -0 $E2E_LAST_PID || { $up; }" || true
        if kill -0 "$E2E_LAST_PID" 2>/dev/null && bash -c "$up" >/dev/null 2>&1; then
            export DISPLAY=":$n"
            log "virtual display $DISPLAY"
            return 0
        fi
        e2e_stop_pid "$E2E_LAST_PID"
    done
    return 1
}

# Synchronous mode (-S): each cycle waits for every client, so an app or probe that a busy
# machine runs late delays the dummy clock instead of losing a block of the recording.
e2e_start_jack() {
    export JACK_DEFAULT_SERVER="corvane-e2e-$$-$RANDOM"
    export JACK_NO_AUDIO_RESERVATION=1
    e2e_start_bg "$E2E_OUT/jackd.log" jackd --no-realtime -S -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256
    wait_for 60 bash -c "! kill -0 $E2E_LAST_PID || timeout 30 jack_lsp" || true
    kill -0 "$E2E_LAST_PID" 2>/dev/null && timeout 30 jack_lsp >/dev/null 2>&1 || return 1
    log "JACK dummy server '$JACK_DEFAULT_SERVER' at 48 kHz, 256 frames, synchronous"
}

# ---------------------------------------------------------------- the app

e2e_settings_file() { echo "$E2E_HOME/.config/$APP_NAME.settings"; }

# The standalone's settings as a first start on this machine would leave them, except that the
# audio device is the dummy JACK server and the input is not muted.
e2e_seed_settings() {
    mkdir -p "$E2E_HOME/.config"
    cat >"$(e2e_settings_file)" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioInputDeviceName="system" audioOutputDeviceName="system"
                 audioDeviceRate="48000.0" audioDeviceBufferSize="256"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
EOF
}

e2e_app_ports_ready() {
    local ports
    ports=$(timeout 30 jack_lsp 2>/dev/null) || return 1
    grep -qxF "$APP_NAME:in_2" <<<"$ports" && grep -qxF "$APP_NAME:out_2" <<<"$ports"
}

e2e_find_window() {
    E2E_WINDOW=$(bounded xdotool search --onlyvisible --name "^$APP_NAME\$" 2>/dev/null | head -n 1)
    [[ -n "$E2E_WINDOW" ]]
}

e2e_app_exited() { ! kill -0 "$E2E_APP_PID" 2>/dev/null; }
e2e_app_exited_or() { e2e_app_exited || "$@"; } # COMMAND...: ends a wait that the app's exit makes futile

# Starts the app, waits for its window and its JACK ports (no longer once the app has quit).
# Checks on what the window shows wait for its paint through settle_screenshot.
e2e_start_app() {
    E2E_APP_RUN=$((E2E_APP_RUN + 1))
    e2e_start_bg "$E2E_OUT/app-$E2E_APP_RUN.log" env HOME="$E2E_HOME" XDG_CONFIG_HOME="$E2E_HOME/.config" "$E2E_APP"
    E2E_APP_PID=$E2E_LAST_PID
    wait_for 120 e2e_app_exited_or e2e_find_window || true
    require "app start $E2E_APP_RUN: window appears" e2e_find_window
    wait_for 120 e2e_app_exited_or e2e_app_ports_ready || true
    require "app start $E2E_APP_RUN: JACK ports appear" e2e_app_ports_ready
}

# Waits for the app to quit by itself; its exit status lands in E2E_APP_STATUS.
e2e_wait_app_exit() {
    wait_for "${1:-60}" e2e_app_exited || return 1
    E2E_APP_STATUS=0
    wait "$E2E_APP_PID" 2>/dev/null || E2E_APP_STATUS=$?
}

# ---------------------------------------------------------------- window, mouse, screenshots

window_geometry() { # sets WIN_X WIN_Y WIN_W WIN_H (outer window, title bar included)
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(bounded xdotool getwindowgeometry --shell "$E2E_WINDOW")"
    WIN_X=$X WIN_Y=$Y WIN_W=$WIDTH WIN_H=$HEIGHT
}

# The editor's area inside the window, in window coordinates: sets ED_X ED_Y ED_W ED_H.
# JUCE draws the standalone's title bar (26 px) and a border around it and the editor:
# 1 px for a fixed-size editor, 4 px for a resizable one (EDITOR_BORDER, from editor.sh).
TITLE_BAR_H=26
editor_geometry() {
    local b=${EDITOR_BORDER:-1}
    window_geometry
    ED_X=$b ED_Y=$((b + TITLE_BAR_H)) ED_W=$((WIN_W - 2 * b)) ED_H=$((WIN_H - 2 * b - TITLE_BAR_H))
}

# The id of the window's icon pixmap (WM_HINTS), or nothing when it has none. JUCE sets the icon
# there; its _NET_WM_ICON stays empty, so that property says nothing.
window_icon_pixmap() { # [WINDOW]
    bounded xprop -id "${1:-$E2E_WINDOW}" WM_HINTS 2>/dev/null |
        sed -n 's/.*bitmap id # to use for icon: *\(0x[0-9a-fA-F]*\).*/\1/p' | head -n 1
}

# Mouse positions are relative to the window's top-left corner. JUCE can miss an instant
# click, so every press is held for a moment.

# Arrives at X Y from one pixel away, so the app always sees the pointer move there (a pointer
# already in place, e.g. over a new window, gives it no motion, and xdotool's --sync can stall).
mouse_move_to() { # X Y
    window_geometry
    bounded xdotool mousemove $((WIN_X + $1 - 1)) $((WIN_Y + $2 - 1))
    sleep 0.05
    bounded xdotool mousemove $((WIN_X + $1)) $((WIN_Y + $2))
    sleep 0.1
}

mouse_click() { # X Y
    mouse_move_to "$1" "$2"
    bounded xdotool mousedown 1
    sleep 0.1
    bounded xdotool mouseup 1
    sleep 0.2
}

mouse_drag() { # X1 Y1 X2 Y2 [STEPS]
    local steps=${5:-8} i
    mouse_move_to "$1" "$2"
    bounded xdotool mousedown 1
    sleep 0.1
    for ((i = 1; i <= steps; i++)); do
        bounded xdotool mousemove $((WIN_X + $1 + ($3 - $1) * i / steps)) $((WIN_Y + $2 + ($4 - $2) * i / steps))
        sleep 0.03
    done
    sleep 0.1
    bounded xdotool mouseup 1
    sleep 0.2
}

mouse_wheel() { # X Y CLICKS (positive: down, negative: up)
    local button=5 n=$3
    ((n < 0)) && button=4 n=$((-n))
    mouse_move_to "$1" "$2"
    bounded xdotool click --repeat "$n" --delay 20 $button
    sleep 0.3
}

# The same in editor coordinates (the editor's top-left corner is 0 0).
editor_click() { # X Y
    editor_geometry
    mouse_click $((ED_X + $1)) $((ED_Y + $2))
}

editor_drag() { # X1 Y1 X2 Y2 [STEPS]
    editor_geometry
    mouse_drag $((ED_X + $1)) $((ED_Y + $2)) $((ED_X + $3)) $((ED_Y + $4)) "${5:-8}"
}

screenshot() { # NAME: keeps NAME.png in the output folder
    local file="$E2E_OUT/$1.png"
    bounded import -window "$E2E_WINDOW" "$file"
    log "screenshot $file"
}

# Colour of one pixel of a screenshot as "R G B" (0..255).
pixel_at() { # NAME X Y
    bounded convert "$E2E_OUT/$1.png" -format '%[fx:int(255*p{'"$2,$3"'}.r)] %[fx:int(255*p{'"$2,$3"'}.g)] %[fx:int(255*p{'"$2,$3"'}.b)]' info:
}

# check_pixel DESCRIPTION SCREENSHOT X Y R G B TOLERANCE: each channel within the tolerance.
check_pixel() {
    local what=$1 rgb r g b
    rgb=$(pixel_at "$2" "$3" "$4")
    read -r r g b <<<"$rgb"
    check "$what: pixel ($3,$4) of $2 is $rgb, want $5 $6 $7 ± $8" \
        "($r-($5))^2 <= ($8)^2 && ($g-($6))^2 <= ($8)^2 && ($b-($7))^2 <= ($8)^2"
}

# settle_until NAME COMMAND...: takes screenshot NAME again until the command succeeds on it, as
# a busy machine can paint late; 60 s only guard against a hang. Checks follow on the last one.
settle_until() {
    local name=$1 deadline
    shift
    deadline=$(awk -v n="$(date +%s.%N)" 'BEGIN { printf "%.1f", n + 60 }')
    until screenshot "$name" >/dev/null; "$@" >/dev/null 2>&1; do
        awk -v d="$deadline" -v n="$(date +%s.%N)" 'BEGIN { exit !(n > d) }' && break
        sleep 0.2
    done
    log "screenshot $E2E_OUT/$name.png"
}

editor_pixel_is() { # NAME X Y R G B TOLERANCE (editor coordinates): each channel within the tolerance
    local rgb r g b
    editor_geometry
    rgb=$(pixel_at "$1" $((ED_X + $2)) $((ED_Y + $3)))
    read -r r g b <<<"$rgb"
    awk "BEGIN { exit !(($r-($4))^2 <= ($7)^2 && ($g-($5))^2 <= ($7)^2 && ($b-($6))^2 <= ($7)^2) }"
}

# settle_screenshot NAME X Y R G B TOLERANCE (editor coordinates): until that pixel matches.
settle_screenshot() { settle_until "$1" editor_pixel_is "$@"; }

# Width in pixels of the bright ink (text) inside a rectangle of a screenshot, editor coordinates;
# 0 when the rectangle holds no text.
ink_width() { # NAME X Y W H
    editor_geometry
    bounded convert "$E2E_OUT/$1.png" -crop "$4x$5+$((ED_X + $2))+$((ED_Y + $3))" +repage -colorspace gray \
        -threshold 50% -format '%@' info: | awk -Fx '{ print ($1 + 0 < '"$4"') ? $1 + 0 : 0 }'
}

check_editor_pixel() { # DESCRIPTION SCREENSHOT X Y R G B TOLERANCE, X Y in editor coordinates
    editor_geometry
    check_pixel "$1" "$2" $((ED_X + $3)) $((ED_Y + $4)) "$5" "$6" "$7" "$8"
}

# ---------------------------------------------------------------- audio

# record NAME: plays a short noise burst into the app and records its output; the measurements
# (see probe.cpp) go to NAME.txt next to NAME.wav. Read them with metric NAME KEY. The probe
# gives up by itself after 120 s; the timeout only catches a probe stuck in libjack.
record() {
    timeout 150 "$E2E_PROBE" record --to "$APP_IN_PORTS" --from "$APP_OUT_PORTS" \
        --wav "$E2E_OUT/$1.wav" --seconds 2.2 --signal burst --burst-ms 20 >"$E2E_OUT/$1.txt" ||
        { log "FAIL  recording $1"; E2E_FAILURES=$((E2E_FAILURES + 1)); exit 1; }
    log "recorded $1: $(tr '\n' ' ' <"$E2E_OUT/$1.txt")"
}

# How many times each recording was taken, for the verdict: more than one means a gap during a
# server xrun was recorded again.
e2e_log_attempts() {
    local f name line=""
    for f in "$E2E_OUT"/*.txt; do
        [[ -f "$f" ]] || continue
        name=$(basename "$f" .txt)
        line+=" $name attempts=$(metric "$name" attempts)"
    done
    [[ -z "$line" ]] || log "recordings:$line"
}

metric() { # NAME KEY
    local v
    v=$(awk -F= -v k="$2" '$1 == k { print $2 }' "$E2E_OUT/$1.txt")
    echo "${v:-?}" # a missing value makes every check on it fail
}

# The value the settings file stores for a parameter in the plug-in state, or nothing.
stored_param() { # PARAM_ID
    "$E2E_PROBE" state "$(e2e_settings_file)" 2>/dev/null |
        grep -o "<PARAM id=\"$1\" value=\"[^\"]*\"" | sed 's/.*value="\([^"]*\)"/\1/' || true
}
