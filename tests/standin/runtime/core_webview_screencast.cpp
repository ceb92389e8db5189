// The screencast: the engine's frames painted by the view's window, and the page's
// viewport sized as the view, at the page's zoom.
#include "core_webview.h"

#include <algorithm>
#include <cmath>

namespace webview_standin {

void CoreWebView::Resize(const RECT& bounds)
{
    m_bounds = bounds;
    ApplyViewport();
}

void CoreWebView::ApplyViewport()
{
    // The engine's viewport has at least one pixel each way; zero would end the override.
    // Zoomed, the page lays out in fewer, larger pixels that fill the same view.
    const auto pagePixels
        = [this](LONG viewPixels) { return std::max(1L, std::lround(static_cast<double>(viewPixels) / m_zoom)); };
    Send("Emulation.setDeviceMetricsOverride",
        Json{{"width", pagePixels(m_bounds.right - m_bounds.left)},
            {"height", pagePixels(m_bounds.bottom - m_bounds.top)}, {"deviceScaleFactor", m_zoom}, {"mobile", false}});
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
