// The one bitmap layout the stand-in's frames and the tests' screen captures use:
// 32 bits a pixel (BGRA), rows from the top down.
#pragma once

#include <windows.h>

inline BITMAPINFO TopDownBitmapInfo(LONG width, LONG height)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}
