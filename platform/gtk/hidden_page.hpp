#pragma once
// How a web view's page behaves while its window is hidden or minimised.

#include <webkit2/webkit2.h>

namespace platform::gtk {

// Keeps the page's timers at their own pace while the window is hidden: the
// timer ticks every second and the tray's status follows the whole minutes
// of the timer, both from the page's timers. Animations still stop while
// hidden, which spares the processor.
void keep_timers_while_hidden(WebKitSettings* settings);

} // namespace platform::gtk
