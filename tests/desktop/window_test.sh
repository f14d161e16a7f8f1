# Window main: title, size, centred, minimum size, the default window icon,
# the page from memory, and closing it ends the program with 0.

start_app
window=$(wait_for_window Tallyra)

eval "$(xdotool getwindowgeometry --shell "$window")"
[[ $WIDTH == 400 && $HEIGHT == 600 ]] || fail "window is ${WIDTH}x$HEIGHT, expected 400x600"
# Centred on the 1280x1024 screen, give or take the menu bar's rounding.
((X >= 430 && X <= 450)) || fail "window x is $X, expected about 440"
((Y >= 202 && Y <= 222)) || fail "window y is $Y, expected about 212"

hints=$(xprop -id "$window" WM_NORMAL_HINTS)
grep -q "program specified minimum size: 320 by 480" <<<"$hints" ||
  fail "minimum size hint missing: $hints"
if grep -q "maximum size" <<<"$hints"; then
  fail "the window has a maximum size: $hints"
fi

# Task bars read the icon from _NET_WM_ICON: the 16 x 16 default window icon.
icon=$(xprop -id "$window" _NET_WM_ICON)
grep -q "Icon (16 x 16)" <<<"$icon" || fail "no 16 x 16 window icon: ${icon:0:200}"

# The embedded page paints text; an empty page would leave the view one colour.
# A busy machine may take seconds to the first frame: wait for it.
page_painted() {
  local colours
  screenshot window
  colours=$(convert "$TALLYRA_ARTEFACTS/window.png" -crop "380x500+$((X + 10))+$((Y + 60))" \
    -format %k info:)
  ((colours > 2)) || { echo "the page area shows $colours colours" && return 1; }
}
wait_until 20 "the page to paint" page_painted

# Without a render node (as here under Xvfb) WebKit draws without its DMA-BUF
# renderer, the one that is slow on software GL.
if ! compgen -G '/dev/dri/renderD*' >/dev/null; then
  web=$(pgrep -P "$app_pid" WebKitWebProces | head -1)
  [[ -n $web ]] || fail "no web process under the program"
  tr '\0' '\n' <"/proc/$web/environ" | grep -qx WEBKIT_DISABLE_DMABUF_RENDERER=1 ||
    fail "the web process runs with the DMA-BUF renderer on a machine without a GPU"
fi

"$TALLYRA_X11_TOOL" close "$window"
wait_for_exit
[[ $exit_code == 0 ]] || fail "closing the window ended the program with $exit_code"
