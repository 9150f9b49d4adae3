# What the end-to-end run needs to know about the editor the app opens with.
# Today that is JUCE's generic editor: one row per parameter in a scrolling column, 436 px wide.
# Positions are relative to the window's top-left corner; the standalone window draws its own
# title bar (no window manager runs on the virtual display), so it is part of the window.

# The title bar's close button, at its right end.
close_button_xy() {
    window_geometry
    echo $((WIN_W - 21)) 16
}

# Checks on the editor as the first start shows it (screenshot 01-start.png).
editor_checks_at_start() {
    :
}

# The control the run drags with the mouse, and the parameter it moves.
DRAG_PARAM_ID=master_level
DRAG_PARAM_DEFAULT=1

# Master Level is the last row: scroll to the end, then drag its slider from the thumb
# (1.0, the middle of 0..2) to about a quarter of the track (about 0.5, -6 dB).
DRAG_THUMB_X=212
DRAG_TARGET_X=175
THUMB_RGB="66 162 200"

drag_control() {
    window_geometry
    mouse_wheel $((WIN_W / 2)) $((WIN_H / 2)) 40
    screenshot 02-before-drag
    check_pixel "slider thumb at its default place" 02-before-drag $DRAG_THUMB_X $((WIN_H - 25)) $THUMB_RGB 12
    mouse_drag $DRAG_THUMB_X $((WIN_H - 25)) $DRAG_TARGET_X $((WIN_H - 25))
    screenshot 03-after-drag
    check_pixel "slider thumb follows the mouse" 03-after-drag $DRAG_TARGET_X $((WIN_H - 25)) $THUMB_RGB 12
}
