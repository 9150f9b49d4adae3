# What the end-to-end run needs to know about the editor the app opens with.
# Today that is JUCE's generic editor: one row per parameter in a scrolling column, 436 px wide.
# Positions are in editor coordinates (editor_click, editor_drag, check_editor_pixel), except
# for the title bar's buttons, which are in window coordinates (mouse_click).

# 1 for a fixed-size editor, 4 for a resizable one: JUCE's border around the title bar and editor.
EDITOR_BORDER=1

# The title bar's close button, at its right end.
close_button_xy() {
    window_geometry
    echo $((WIN_W - 21)) 16
}

# Checks on the editor as the first start shows it (screenshot 01-start.png).
editor_checks_at_start() {
    editor_geometry
    check "the editor has a sensible size (${ED_W}x$ED_H)" "$ED_W >= 300 && $ED_H >= 200"
}

# The control the run drags with the mouse, and the parameter it moves.
DRAG_PARAM_ID=master_level
DRAG_PARAM_DEFAULT=1

# Master Level is the last row: scroll to the end, then drag its slider from the thumb
# (1.0, the middle of 0..2) to about a quarter of the track (about 0.5, -6 dB).
DRAG_THUMB_X=211
DRAG_TARGET_X=174
THUMB_RGB="66 162 200"

drag_control() {
    editor_geometry
    local y=$((ED_H - 24)) # the last row's slider
    mouse_wheel $((WIN_W / 2)) $((WIN_H / 2)) 40
    screenshot 02-before-drag
    check_editor_pixel "slider thumb at its default place" 02-before-drag $DRAG_THUMB_X $y $THUMB_RGB 12
    editor_drag $DRAG_THUMB_X $y $DRAG_TARGET_X $y
    screenshot 03-after-drag
    check_editor_pixel "slider thumb follows the mouse" 03-after-drag $DRAG_TARGET_X $y $THUMB_RGB 12
}
