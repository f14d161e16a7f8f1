#include "platform/gtk/hidden_page.hpp"

#include "platform/glib_ptr.hpp"

#include <string_view>

namespace platform::gtk {

void keep_timers_while_hidden([[maybe_unused]] WebKitSettings* settings) {
#if WEBKIT_CHECK_VERSION(2, 42, 0)
    // Left on, WebKit stretches the timers of a hidden page to two seconds
    // and more after a few seconds hidden. The switch is one of WebKit's
    // named features; a WebKit that no longer has it needs nothing here.
    constexpr std::string_view throttling = "HiddenPageDOMTimerThrottling";
    const GLibPtr<WebKitFeatureList, webkit_feature_list_unref> features(
        webkit_settings_get_all_features());
    for (gsize i = 0; i < webkit_feature_list_get_length(features.get()); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features.get(), i);
        if (throttling == webkit_feature_get_identifier(feature)) {
            webkit_settings_set_feature_enabled(settings, feature, FALSE);
        }
    }
#endif
}

} // namespace platform::gtk
