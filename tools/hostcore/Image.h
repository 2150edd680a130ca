// RGBA8 pictures as the host tools move them around: rows top to bottom,
// premultiplied alpha in memory (PNG files hold straight alpha).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace hostcore {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // premultiplied, top row first

    Image() = default;
    Image(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0) {}
    uint8_t* At(int x, int y) { return &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4]; }
    const uint8_t* At(int x, int y) const {
        return &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
    }
    bool Empty() const { return width <= 0 || height <= 0; }
};

// Reads any PNG (grey, palette, 16-bit, with or without alpha) and
// premultiplies it. False with a reason for a missing or unreadable file.
bool ReadPng(const std::string& path, Image* out, std::string* error);
// Writes straight-alpha RGBA (un-premultiplying the picture).
bool WritePng(const std::string& path, const Image& image, std::string* error);

// GL rows run bottom to top.
Image FromBottomUp(int width, int height, const std::vector<uint8_t>& rgba);
std::vector<uint8_t> ToBottomUp(const Image& image);

// Bilinear resample to a new size.
Image Resize(const Image& image, int width, int height);
// Left and right swapped: a picture distinct from the first, for a mixer's second input.
Image Mirrored(const Image& image);
// `top` (premultiplied) over `under`.
Image Over(const Image& top, const Image& under);
// Writes `text` in white on a dark band at the picture's top left, `scale`
// pixels to a font unit (stb's easy font, about 7 units high), clipped to
// the picture.
void Label(Image* image, const std::string& text, int scale);
// The rectangles (x0, y0, x1, y1, in font units, y down) that draw `text`.
std::vector<std::array<float, 4>> TextRectangles(const std::string& text);

// An opaque checkerboard of 16-pixel squares, or plain black.
// The checkerboard transparent output is shown over, in every tool: cells of
// kCheckerCell pixels from the top left, light first.
constexpr int kCheckerCell = 16;
constexpr uint8_t kCheckerLight = 153, kCheckerDark = 102;
Image Checkerboard(int width, int height);
Image Solid(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a);

// Largest absolute channel difference and the mean one (0..255).
struct ImageDifference {
    int maxDifference = 0;
    double meanDifference = 0.0;
    long pixelsAbove = 0;  // pixels with a channel that differs by more than `above`
};
ImageDifference Compare(const Image& a, const Image& b, int above = 0);
// |a - b| per channel, alpha forced opaque, for looking at a failure.
Image DifferenceImage(const Image& a, const Image& b);

}  // namespace hostcore
