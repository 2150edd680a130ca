/*
 * Reads and writes PNG files through stb and does the pixel work on 8-bit pictures in memory.
 * ReadPng multiplies colour by alpha and WritePng divides it out again; in between, the resampling
 * and compositing rely on premultiplied values. FromBottomUp and ToBottomUp are the crossing to
 * GL's row order. The picture functions return new pictures, except Label, which draws into the
 * one it is given.
 */
#include "Image.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace hostcore {

namespace {
// Closes the file on the early returns, so that the error paths need no code of their own for it.
struct FileCloser {
    void operator()(FILE* f) const {
        if (f) std::fclose(f);
    }
};
using File = std::unique_ptr<FILE, FileCloser>;
}  // namespace

// `out` is written at the very end, so a failed read leaves the caller's picture as it was.
bool ReadPng(const std::string& path, Image* out, std::string* error) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        if (error) *error = "cannot open " + path;
        return false;
    }
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    unsigned char signature[8];
    // Checked here because stb_image would also accept other formats, such as JPEG.
    if (std::fread(signature, 1, 8, file.get()) != 8 || std::memcmp(signature, kSignature, 8) != 0) {
        if (error) *error = path + " is not a PNG image";
        return false;
    }
    // The decoder has to see the signature again.
    std::rewind(file.get());
    int width = 0, height = 0, channels = 0;
    // Any PNG (grey, palette, 16-bit, with or without alpha) as 8-bit RGBA.
    stbi_uc* pixels = stbi_load_from_file(file.get(), &width, &height, &channels, 4);
    if (!pixels) {
        if (error) *error = path + " is damaged or unreadable";
        return false;
    }
    // stb returns four channels because four were asked for; `channels` tells the file's own count
    // and plays no part in the size.
    Image image(width, height);
    std::memcpy(image.rgba.data(), pixels, image.rgba.size());
    stbi_image_free(pixels);
    if (image.Empty()) {
        if (error) *error = path + " has no pixels";
        return false;
    }
    for (size_t i = 0; i < image.rgba.size(); i += 4) {
        const unsigned a = image.rgba[i + 3];
        // Adding 127 rounds to the nearest: 201 at alpha 128 is 25728, plus 127 is 25855, divided
        // by 255 gives 101.
        for (size_t c = 0; c < 3; ++c) image.rgba[i + c] = static_cast<uint8_t>((image.rgba[i + c] * a + 127) / 255);
    }
    *out = std::move(image);
    return true;
}

namespace {
// Carries the file through stb's untyped callback pointer. `ok` starts true and can only turn
// false, so one short write among several is remembered.
struct Output {
    FILE* file;
    bool ok;
};
void WriteToFile(void* context, void* data, int size) {
    Output& out = *static_cast<Output*>(context);
    if (size > 0 && std::fwrite(data, 1, static_cast<size_t>(size), out.file) != static_cast<size_t>(size))
        out.ok = false;
}
}  // namespace

bool WritePng(const std::string& path, const Image& image, std::string* error) {
    if (image.Empty()) {
        if (error) *error = "nothing to write to " + path;
        return false;
    }
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    // A copy, because the caller's picture must stay premultiplied.
    std::vector<uint8_t> straight(image.rgba);
    for (size_t i = 0; i < straight.size(); i += 4) {
        // Alpha 0 has no colour to recover and would divide by zero, so it gives black. Otherwise
        // 101 at alpha 128 becomes (25755 + 64) / 128 = 201, and a channel larger than its alpha
        // is held at 255.
        const unsigned a = straight[i + 3];
        for (size_t c = 0; c < 3; ++c)
            straight[i + c] = a == 0 ? 0 : static_cast<uint8_t>(std::min(255u, (straight[i + c] * 255u + a / 2) / a));
    }
    Output output{file.get(), true};
    const bool written = stbi_write_png_to_func(WriteToFile, &output, image.width, image.height, 4,
                                                straight.data(), image.width * 4) != 0;
    // The file is closed by hand on success, because buffered bytes may reach the disk, and fail,
    // only at that point. After an earlier failure the last test is skipped and FileCloser does
    // the closing.
    if (!written || !output.ok || std::fclose(file.release()) != 0) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    return true;
}

// `rgba` must hold width * height * 4 bytes. With 3 rows, the top row of the result is source row
// 2.
Image FromBottomUp(int width, int height, const std::vector<uint8_t>& rgba) {
    Image image(width, height);
    const size_t row = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
        std::copy_n(&rgba[static_cast<size_t>(height - 1 - y) * row], row, image.At(0, y));
    return image;
}

std::vector<uint8_t> ToBottomUp(const Image& image) {
    std::vector<uint8_t> out(image.rgba.size());
    const size_t row = static_cast<size_t>(image.width) * 4;
    for (int y = 0; y < image.height; ++y)
        std::copy_n(image.At(0, y), row, &out[static_cast<size_t>(image.height - 1 - y) * row]);
    return out;
}

Image Mirrored(const Image& image) {
    Image out = image;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) std::copy_n(image.At(image.width - 1 - x, y), 4, out.At(x, y));
    return out;
}

// Bilinear between the two nearest source pixels on each axis. An empty source gives a fully
// transparent picture of the size asked for.
Image Resize(const Image& src, int width, int height) {
    Image out(width, height);
    if (src.Empty()) return out;
    for (int y = 0; y < height; ++y) {
        const float sy = std::clamp((static_cast<float>(y) + 0.5f) * static_cast<float>(src.height) / static_cast<float>(height) - 0.5f,
                                    0.0f, static_cast<float>(src.height - 1));
        const int y0 = static_cast<int>(sy);
        const int y1 = std::min(y0 + 1, src.height - 1);
        const float fy = sy - static_cast<float>(y0);
        for (int x = 0; x < width; ++x) {
            // Maps pixel centres onto each other. From 4 pixels to 2, x = 0 lands at 0.5 and mixes
            // pixels 0 and 1 equally, and x = 1 lands at 2.5 and mixes 2 and 3. The clamp keeps
            // the outermost pixels from reading beyond the edge.
            const float sx = std::clamp((static_cast<float>(x) + 0.5f) * static_cast<float>(src.width) / static_cast<float>(width) - 0.5f,
                                        0.0f, static_cast<float>(src.width - 1));
            const int x0 = static_cast<int>(sx);
            const int x1 = std::min(x0 + 1, src.width - 1);
            const float fx = sx - static_cast<float>(x0);
            for (int c = 0; c < 4; ++c) {
                const float top = src.At(x0, y0)[c] * (1 - fx) + src.At(x1, y0)[c] * fx;
                const float bottom = src.At(x0, y1)[c] * (1 - fx) + src.At(x1, y1)[c] * fx;
                out.At(x, y)[c] = static_cast<uint8_t>(std::lround(top * (1 - fy) + bottom * fy));
            }
        }
    }
    return out;
}

// Both pictures must have the same size, as pixels are matched by index. With premultiplied values
// one formula serves colour and alpha: top 100 at alpha 128 over 200 gives 100 + 200 * 127 / 255,
// which is 200.
Image Over(const Image& top, const Image& under) {
    Image out(top.width, top.height);
    for (size_t i = 0; i < out.rgba.size(); i += 4) {
        const unsigned inv = 255u - top.rgba[i + 3];
        for (size_t c = 0; c < 4; ++c)
            out.rgba[i + c] = static_cast<uint8_t>(std::min(255u, top.rgba[i + c] + (under.rgba[i + c] * inv + 127u) / 255u));
    }
    return out;
}

void Label(Image* image, const std::string& text, int scale) {
    const std::vector<std::array<float, 4>> rectangles = TextRectangles(text);
    float right = 0.0f;
    for (const auto& r : rectangles) right = std::max(right, r[2]);
    const int margin = 2 * scale;
    // Paints a rectangle clipped to the picture, its right and bottom edges excluded. `v` is a
    // straight grey value that is weighted by `a` here, so the result is premultiplied like the
    // rest.
    auto fill = [&](int x0, int y0, int x1, int y1, uint8_t v, uint8_t a) {
        for (int y = std::max(y0, 0); y < std::min(y1, image->height); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, image->width); ++x) {
                uint8_t* p = image->At(x, y);
                for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>((v * a + p[c] * (255 - a)) / 255);
                p[3] = static_cast<uint8_t>(a + p[3] * (255 - a) / 255);
            }
    };
    // At scale 2 with text 30 units wide, the margin is 4 and the band 68 x 24 pixels. Alpha 170
    // lets a third of the picture through: opaque white becomes 85.
    fill(0, 0, static_cast<int>(right) * scale + 2 * margin, 8 * scale + 2 * margin, 0, 170);
    for (const auto& r : rectangles)
        fill(margin + static_cast<int>(r[0]) * scale, margin + static_cast<int>(r[1]) * scale,
             margin + static_cast<int>(r[2]) * scale, margin + static_cast<int>(r[3]) * scale, 255, 255);
}

Image Checkerboard(int width, int height) {
    Image out(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t v = ((x / kCheckerCell + y / kCheckerCell) % 2) ? kCheckerDark : kCheckerLight;
            uint8_t* p = out.At(x, y);
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    return out;
}

// The values are stored as given, so a translucent colour must be passed premultiplied.
Image Solid(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    Image out(width, height);
    for (size_t i = 0; i < out.rgba.size(); i += 4) {
        out.rgba[i] = r;
        out.rgba[i + 1] = g;
        out.rgba[i + 2] = b;
        out.rgba[i + 3] = a;
    }
    return out;
}

ImageDifference Compare(const Image& a, const Image& b, int above) {
    ImageDifference d;
    if (a.width != b.width || a.height != b.height) {
        // Pictures of different sizes count as entirely different, with the larger one's pixel
        // count.
        d.maxDifference = 255;
        d.meanDifference = 255.0;
        d.pixelsAbove = static_cast<long>(std::max(a.rgba.size(), b.rgba.size()) / 4);
        return d;
    }
    double sum = 0.0;
    for (size_t i = 0; i < a.rgba.size(); i += 4) {
        int pixel = 0;
        for (size_t c = i; c < i + 4; ++c) {
            const int diff = std::abs(static_cast<int>(a.rgba[c]) - static_cast<int>(b.rgba[c]));
            pixel = std::max(pixel, diff);
            sum += diff;
        }
        d.maxDifference = std::max(d.maxDifference, pixel);
        // Strictly more than `above`: with 0, a pixel that differs at all counts, once, however
        // many of its channels differ.
        d.pixelsAbove += pixel > above;
    }
    // The mean runs over channels, alpha included: a single difference of 8 in a two-pixel picture
    // gives 1.0.
    d.meanDifference = a.rgba.empty() ? 0.0 : sum / static_cast<double>(a.rgba.size());
    return d;
}

// Differences are shown four times as strong, and the alpha difference is added to each colour so
// that it can be seen: 3 in red and 5 in alpha give 12 + 20 = 32. Unequal sizes give a transparent
// picture.
Image DifferenceImage(const Image& a, const Image& b) {
    Image out(a.width, a.height);
    if (a.width != b.width || a.height != b.height) return out;
    for (size_t i = 0; i < a.rgba.size(); i += 4) {
        for (size_t c = 0; c < 3; ++c)
            out.rgba[i + c] = static_cast<uint8_t>(std::min(255, 4 * std::abs(a.rgba[i + c] - b.rgba[i + c]) +
                                                                 4 * std::abs(a.rgba[i + 3] - b.rgba[i + 3])));
        out.rgba[i + 3] = 255;
    }
    return out;
}

}  // namespace hostcore
