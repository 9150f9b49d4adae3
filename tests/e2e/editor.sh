# What the end-to-end run needs to know about the editor the app opens with: the product's own
# editor, 1180x760 by default and resizable. Positions are in editor coordinates at the default
# size (editor_click, editor_drag, check_editor_pixel), except for the title bar's buttons, which
# are in window coordinates (mouse_click). Probe pixels sit inside flat areas, not on edges.

# 1 for a fixed-size editor, 4 for a resizable one: JUCE's border around the title bar and editor.
EDITOR_BORDER=4
EDITOR_DEFAULT_W=1180
EDITOR_DEFAULT_H=760

# The title bar's close button, at its right end.
close_button_xy() {
    window_geometry
    echo $((WIN_W - 21)) 16
}

# A flat spot of engine A's "A" badge, outside the setup card: gold on the editor, veiled
# (0.72 of a near-black wash over it) while the setup overlay is open.
BADGE_X=48 BADGE_Y=128
BADGE_RGB="230 215 74"
BADGE_VEILED_RGB="65 66 33"
# Inside the setup card (230,120 720x520), an empty part of its ink3 (0x0A1C2D) face; on the
# bare editor this is the centre panel's LCD.
CARD_X=460 CARD_Y=200
CARD_RGB="10 28 45"
LCD_RGB="3 6 12"
# Inside the card's MIDI help table (lcd, 0x050A12), below its last row; on the bare editor
# this is the Output knob's body.
TABLE_X=596 TABLE_Y=570
TABLE_RGB="5 10 18"
SETUP_BUTTON_X=1083 SETUP_BUTTON_Y=39
CLOSE_SETUP_X=857 CLOSE_SETUP_Y=608
# A press outside the card, on an empty part of engine B's panel.
OUTSIDE_CARD_X=1100 OUTSIDE_CARD_Y=720

# Checks on the editor as the first start shows it (screenshot 01-start.png).
editor_checks_at_start() {
    settle_screenshot 01-start $BADGE_X $BADGE_Y $BADGE_RGB 12
    editor_geometry
    check "the window opens at the default editor size (editor ${ED_W}x$ED_H, window ${WIN_W}x$WIN_H)" \
        "$ED_W == $EDITOR_DEFAULT_W && $ED_H == $EDITOR_DEFAULT_H"
    check_editor_pixel "the editor fills the window below the title bar (engine A badge)" 01-start \
        $BADGE_X $BADGE_Y $BADGE_RGB 12
    check_editor_pixel "the setup overlay is closed at start" 01-start $CARD_X $CARD_Y $LCD_RGB 6
    local icon
    icon=$(window_icon_pixmap)
    check "the window has an icon (WM_HINTS icon pixmap ${icon:-none})" "\"$icon\" != \"\""
}

# "Setup / MIDI" opens the overlay over the whole editor; it closes with "Close setup" and with
# a press outside its card.
setup_overlay_checks() {
    local shot=05-setup-overlay how
    editor_click $SETUP_BUTTON_X $SETUP_BUTTON_Y
    settle_screenshot $shot $CARD_X $CARD_Y $CARD_RGB 6
    check_editor_pixel "Setup / MIDI shows the card" $shot $CARD_X $CARD_Y $CARD_RGB 6
    check_editor_pixel "the card shows the MIDI help table" $shot $TABLE_X $TABLE_Y $TABLE_RGB 6
    check_editor_pixel "outside the card the editor is veiled" $shot $BADGE_X $BADGE_Y $BADGE_VEILED_RGB 12

    for how in close-button outside-press; do
        if [[ $how == close-button ]]; then
            editor_click $CLOSE_SETUP_X $CLOSE_SETUP_Y
            shot=06-setup-closed-by-button
        else
            editor_click $SETUP_BUTTON_X $SETUP_BUTTON_Y
            settle_screenshot 07-setup-reopened $CARD_X $CARD_Y $CARD_RGB 6
            check_editor_pixel "Setup / MIDI shows the card again" 07-setup-reopened $CARD_X $CARD_Y $CARD_RGB 6
            editor_click $OUTSIDE_CARD_X $OUTSIDE_CARD_Y
            shot=08-setup-closed-by-outside-press
        fi
        settle_screenshot $shot $CARD_X $CARD_Y $LCD_RGB 6
        check_editor_pixel "the overlay closes ($how): the LCD shows again" $shot $CARD_X $CARD_Y $LCD_RGB 6
        check_editor_pixel "the overlay closes ($how): no veil outside" $shot $BADGE_X $BADGE_Y $BADGE_RGB 12
    done
}

# The control the run drags with the mouse, and the parameter it moves: the centre panel's
# Output knob, "master_level" (0..2, default 1 = +0.0 dB).
DRAG_PARAM_ID=master_level
DRAG_PARAM_DEFAULT=1

# The knob turns with vertical drags, 250 px for its whole range: 120 px down takes it from
# 1.0 to about 0.04 (-28 dB). A point on its value arc at about nine o'clock is gold at the
# default and dark once the value falls below it.
KNOB_X=590 KNOB_Y=571
ARC_X=554 ARC_Y=560
ARC_RGB="224 212 98"
ARC_TRACK_RGB="26 39 56"

drag_control() {
    screenshot 02-before-drag
    check_editor_pixel "the Output knob's arc at its default" 02-before-drag $ARC_X $ARC_Y $ARC_RGB 24
    editor_drag $KNOB_X $KNOB_Y $KNOB_X $((KNOB_Y + 120)) 12
    settle_screenshot 03-after-drag $ARC_X $ARC_Y $ARC_TRACK_RGB 12
    check_editor_pixel "the Output knob's arc follows the mouse" 03-after-drag $ARC_X $ARC_Y $ARC_TRACK_RGB 12
}

# The High cut knobs of both engines (row 3, middle of three for every algorithm but Bloom)
# and engine A's value label under its knob: light text on the panel's dark face.
HIGHCUT_A_X=220 HIGHCUT_B_X=958 HIGHCUT_Y=393
HIGHCUT_LABEL_X=160 HIGHCUT_LABEL_Y=418 HIGHCUT_LABEL_W=120 HIGHCUT_LABEL_H=14

high_cut_text_shortened() { # SCREENSHOT WIDTH_BEFORE: by at least the check's two characters
    local after
    after=$(ink_width "$1" $HIGHCUT_LABEL_X $HIGHCUT_LABEL_Y $HIGHCUT_LABEL_W $HIGHCUT_LABEL_H)
    awk "BEGIN { exit !($2 - $after >= 9) }"
}

# Both High cut knobs wheeled from open (0, their default) to darkest (1). The engine's wet
# low-pass goes from 20 kHz to 500 Hz, so the tail darkens, and engine A's text goes from
# "20.0 kHz" to "500 Hz": two characters (about 12 px of the monospaced font) shorter. Texts
# that do not follow the engine ran the other way, "20 Hz" to "20.0 kHz". The screenshot and
# the recording named are taken with both knobs at 0.
high_cut_checks() { # OPEN_SCREENSHOT OPEN_RECORDING
    local open_shot=$1 open=$2 shot=13-high-cut-darkest before after
    before=$(ink_width "$open_shot" $HIGHCUT_LABEL_X $HIGHCUT_LABEL_Y $HIGHCUT_LABEL_W $HIGHCUT_LABEL_H)
    editor_geometry
    mouse_wheel $((ED_X + HIGHCUT_A_X)) $((ED_Y + HIGHCUT_Y)) -50
    mouse_wheel $((ED_X + HIGHCUT_B_X)) $((ED_Y + HIGHCUT_Y)) -50
    settle_until $shot high_cut_text_shortened $shot "$before"
    after=$(ink_width $shot $HIGHCUT_LABEL_X $HIGHCUT_LABEL_Y $HIGHCUT_LABEL_W $HIGHCUT_LABEL_H)
    check "the High cut text shortens by two characters, as \"20.0 kHz\" to \"500 Hz\" ($before px -> $after px)" \
        "$before > 30 && $before - $after >= 9 && $before - $after <= 16"
    record $shot
    check "the tail darkens as the High cut closes (brightness $(metric "$open" brightness_tail) dB -> $(metric $shot brightness_tail) dB)" \
        "$(metric $shot brightness_tail) < $(metric "$open" brightness_tail) - 6"
}
