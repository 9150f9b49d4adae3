#!/usr/bin/env bash
# End-to-end run of the standalone app as a user meets it: on a private virtual display and a
# private dummy JACK server, with a temporary HOME. Plays a noise burst through the app and
# records the reverb, opens and closes the setup overlay, drags a knob with the mouse, closes with
# the window's close button and checks the change survives a restart. Screenshots, recordings and logs stay in --out.
#
#   run-e2e.sh --app PATH_TO_STANDALONE --probe PATH_TO_PROBE --out OUTPUT_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

while [[ $# -gt 0 ]]; do
    case $1 in
        --app) E2E_APP=$2; shift 2 ;;
        --probe) E2E_PROBE=$2; shift 2 ;;
        --out) E2E_OUT=$2; shift 2 ;;
        *) echo "usage: $0 --app PATH --probe PATH --out DIR" >&2; exit 64 ;;
    esac
done
[[ -x "${E2E_APP:-}" && -x "${E2E_PROBE:-}" && -n "${E2E_OUT:-}" ]] || { echo "usage: $0 --app PATH --probe PATH --out DIR" >&2; exit 64; }

for tool in Xvfb xdotool xprop import convert jackd jack_lsp; do
    command -v "$tool" >/dev/null || { echo "e2e: $tool is missing; run scripts/install-deps.sh" >&2; exit 1; }
done

source "$here/lib.sh"
source "$here/editor.sh"

E2E_START=$(date +%s.%N)
mkdir -p "$E2E_OUT"
rm -f -- "$E2E_OUT"/*.png "$E2E_OUT"/*.wav "$E2E_OUT"/*.txt "$E2E_OUT"/*.log "$E2E_OUT"/settings.xml
E2E_HOME=$(mktemp -d "${TMPDIR:-/tmp}/corvane-e2e-home.XXXXXX")

# The verdict and the logs go to the run's own output (kept as fds 3 and 4) even when a stop
# arrives while a command runs silenced, as a settling screenshot or a polled condition does.
exec 3>&1 4>&2
finish() {
    local status=$?
    exec >&3 2>&4
    trap - EXIT INT TERM
    [[ -f "$(e2e_settings_file)" ]] && cp "$(e2e_settings_file)" "$E2E_OUT/settings.xml"
    e2e_cleanup
    [[ -n "${watchdog:-}" ]] && kill "$watchdog" 2>/dev/null || true
    e2e_log_attempts
    if [[ $status -ne 0 || $E2E_FAILURES -ne 0 ]]; then
        log "FAILED ($E2E_FAILURES failed checks, exit status $status); output in $E2E_OUT"
        e2e_dump_logs
        exit 1
    fi
    log "passed; screenshots and recordings in $E2E_OUT"
    exit 0
}
trap finish EXIT
trap 'exec >&3 2>&4; log "interrupted"; exit 1' INT TERM
trap 'exec >&3 2>&4; log "timed out after $E2E_HANG_GUARD_S s"; exit 1' USR1
trap 'exec >&3 2>&4; exit 1' USR2 # a bounded call hung inside a subshell and said so

# Whatever hangs, the run ends inside the CTest timeout, through finish() and its cleanup. Only a
# hang guard, far above what a loaded machine needs (an idle one takes under a minute): every
# step waits on its own condition and bound. The watchdog takes its sleep with it when stopped,
# so nothing keeps CTest's output pipe open.
E2E_HANG_GUARD_S=600
(
    trap 'kill "$sleeper" 2>/dev/null; exit 0' TERM
    sleep "$E2E_HANG_GUARD_S" &
    sleeper=$!
    wait "$sleeper" && kill -USR1 $$
) >/dev/null 2>&1 3>&- 4>&- &
watchdog=$!

require "virtual display" e2e_start_display
require "dummy JACK server" e2e_start_jack
e2e_seed_settings

# ---- first start: the default preset
e2e_start_app
screenshot 01-start
window_geometry
log "window $E2E_WINDOW at $WIN_X,$WIN_Y size ${WIN_W}x$WIN_H"
editor_checks_at_start

# ---- the setup overlay opens over the editor and closes again
setup_overlay_checks

record 10-default
check "the output is finite" "$(metric 10-default finite) == 1"
check "the dry burst comes through the unmuted input" "$(metric 10-default onset_ms) >= 0 && $(metric 10-default onset_ms) < 50"
check "direct sound at a sane level" "$(metric 10-default db_0_50) > -30 && $(metric 10-default peak) < 1"
# The 20 ms burst is long gone after 100 ms: what remains is the reverb.
check "a reverb tail well after the burst" "$(metric 10-default db_100_200) > -55"
check "the tail decays" "$(metric 10-default db_400_700) < $(metric 10-default db_100_200) - 3 && \
$(metric 10-default db_1000_1500) < $(metric 10-default db_400_700) - 3 && \
$(metric 10-default db_1500_2000) < $(metric 10-default db_1000_1500) - 3"
check "no drop-outs in the tail" "$(metric 10-default longest_zero_run) < 32"

# ---- a knob dragged with the mouse changes what comes out
drag_control
record 11-after-drag
check "the output is finite after the drag" "$(metric 11-after-drag finite) == 1"
check "the dragged control changes the tail level by 3 dB or more" \
    "($(metric 11-after-drag db_tail) - ($(metric 10-default db_tail)))^2 >= 9"
check "no drop-outs after the drag" "$(metric 11-after-drag longest_zero_run) < 32"

# ---- the window's close button saves the plug-in state and quits
read -r close_x close_y < <(close_button_xy)
mouse_click "$close_x" "$close_y"
require "the close button quits the app" e2e_wait_app_exit 60
check "the app exits cleanly" "$E2E_APP_STATUS == 0"
stored=$(stored_param "$DRAG_PARAM_ID")
log "stored $DRAG_PARAM_ID = ${stored:-(none)}"
check "the settings file keeps the dragged value of $DRAG_PARAM_ID" \
    "\"$stored\" != \"\" && ($stored - ($DRAG_PARAM_DEFAULT))^2 > 0.0001"

# ---- second start: the change is still there
e2e_start_app
settle_screenshot 04-restarted $ARC_X $ARC_Y $ARC_TRACK_RGB 12
check_editor_pixel "after a restart the Output knob shows the dragged value" 04-restarted $ARC_X $ARC_Y $ARC_TRACK_RGB 12
record 12-restarted
check "after a restart the tail level is the dragged one (within 1.5 dB)" \
    "($(metric 12-restarted db_tail) - ($(metric 11-after-drag db_tail)))^2 <= 2.25"
check "no drop-outs after the restart" "$(metric 12-restarted longest_zero_run) < 32"

# ---- a knob text against what the engine does with it
high_cut_checks 04-restarted 12-restarted

read -r close_x close_y < <(close_button_xy)
mouse_click "$close_x" "$close_y"
require "the close button quits the restarted app" e2e_wait_app_exit 60
check "the restarted app exits cleanly" "$E2E_APP_STATUS == 0"
