#include "screen_pixels.h"

#include "top_down_bitmap.h"
#include "wil/resource.h"

namespace {

void ReleaseScreenDc(HDC dc)
{
    ReleaseDC(nullptr, dc);
}
void DeleteMemoryDc(HDC dc)
{
    DeleteDC(dc);
}
void DeleteBitmap(HBITMAP bitmap)
{
    DeleteObject(bitmap);
}

using unique_screen_dc = wil::unique_any<HDC, ReleaseScreenDc>;
using unique_memory_dc = wil::unique_any<HDC, DeleteMemoryDc>;
using unique_bitmap = wil::unique_any<HBITMAP, DeleteBitmap>;

} // namespace

std::optional<std::vector<Rgb>> ScreenColours(const RECT& area, const std::vector<POINT>& points)
{
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    if (width <= 0 || height <= 0) {
        return std::nullopt;
    }
    const unique_screen_dc screen(GetDC(nullptr));
    const unique_memory_dc memory(screen ? CreateCompatibleDC(screen.get()) : nullptr);
    if (!memory) {
        return std::nullopt;
    }
    const BITMAPINFO info = TopDownBitmapInfo(width, height);
    void* bits = nullptr;
    const unique_bitmap bitmap(CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap) {
        return std::nullopt;
    }
    const HGDIOBJ previous = SelectObject(memory.get(), bitmap.get());
    const bool copied = BitBlt(memory.get(), 0, 0, width, height, screen.get(), area.left, area.top, SRCCOPY) != FALSE;
    GdiFlush();
    SelectObject(memory.get(), previous);
    if (!copied) {
        return std::nullopt;
    }
    const auto* pixels = static_cast<const BYTE*>(bits);
    std::vector<Rgb> colours;
    for (const POINT& point : points) {
        const int x = point.x - area.left;
        const int y = point.y - area.top;
        if (x < 0 || y < 0 || x >= width || y >= height) {
            return std::nullopt;
        }
        const BYTE* pixel = pixels + (static_cast<size_t>(y) * width + x) * 4; // blue, green, red, unused
        colours.push_back(Rgb{.red = pixel[2], .green = pixel[1], .blue = pixel[0]});
    }
    return colours;
}
