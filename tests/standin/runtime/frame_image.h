// The engine's screencast frames: base64 image data (PNG or JPEG) decoded with WIC
// into top-down 32-bit BGRA pixels for the view's window.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace webview_standin {

struct FrameImage {
    UINT width = 0;
    UINT height = 0;
    std::vector<BYTE> pixels; // width * 4 bytes a row
};

// Null for text that is not base64 or an image WIC cannot decode. Needs COM.
std::optional<FrameImage> DecodeFrameImage(std::string_view base64);

} // namespace webview_standin
