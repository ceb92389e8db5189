// The screencast: the engine's frames painted by the view's window, and the page's
// viewport sized as the view.
#include "core_webview.h"

#include <algorithm>

namespace webview_standin {

void CoreWebView::Resize(const RECT& bounds)
{
    // The engine's viewport has at least one pixel each way; zero would end the override.
    Send("Emulation.setDeviceMetricsOverride",
        Json{{"width", std::max<LONG>(1, bounds.right - bounds.left)},
            {"height", std::max<LONG>(1, bounds.bottom - bounds.top)}, {"deviceScaleFactor", 1}, {"mobile", false}});
}
void CoreWebView::OnScreencastFrame(const Json& params)
{
    Send("Page.screencastFrameAck", Json{{"sessionId", params.value("sessionId", 0)}});
    const auto data = params.find("data");
    if (data == params.end() || !data->is_string() || !m_window) {
        return;
    }
    if (std::optional<FrameImage> frame = DecodeFrameImage(data->get_ref<const std::string&>())) {
        m_window->ShowFrame(std::move(*frame));
    }
}

} // namespace webview_standin
