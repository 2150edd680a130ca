#include "Image.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace hostcore {

namespace {
struct FileCloser {
    void operator()(FILE* f) const {
        if (f) std::fclose(f);
    }
};
using File = std::unique_ptr<FILE, FileCloser>;
}  // namespace

bool ReadPng(const std::string& path, Image* out, std::string* error) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        if (error) *error = "cannot open " + path;
        return false;
    }
    png_byte signature[8];
    if (std::fread(signature, 1, 8, file.get()) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
        if (error) *error = path + " is not a PNG image";
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_read_struct(&png, &info, nullptr);
        if (error) *error = "out of memory reading " + path;
        return false;
    }
    std::vector<png_bytep> rows;
    Image image;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        if (error) *error = path + " is damaged or unreadable";
        return false;
    }
    png_init_io(png, file.get());
    png_set_sig_bytes(png, 8);
    png_set_user_limits(png, 16384, 16384);
    png_read_info(png, info);
    const png_byte colorType = png_get_color_type(png, info);
    const png_byte bitDepth = png_get_bit_depth(png, info);
    if (bitDepth == 16) png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (colorType == PNG_COLOR_TYPE_RGB || colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_read_update_info(png, info);
    image = Image(static_cast<int>(png_get_image_width(png, info)), static_cast<int>(png_get_image_height(png, info)));
    rows.resize(static_cast<size_t>(image.height));
    for (int y = 0; y < image.height; ++y) rows[static_cast<size_t>(y)] = image.At(0, y);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    if (image.Empty()) {
        if (error) *error = path + " has no pixels";
        return false;
    }
    for (size_t i = 0; i < image.rgba.size(); i += 4) {
        const unsigned a = image.rgba[i + 3];
        for (size_t c = 0; c < 3; ++c) image.rgba[i + c] = static_cast<uint8_t>((image.rgba[i + c] * a + 127) / 255);
    }
    *out = std::move(image);
    return true;
}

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
    std::vector<uint8_t> straight(image.rgba);
    for (size_t i = 0; i < straight.size(); i += 4) {
        const unsigned a = straight[i + 3];
        for (size_t c = 0; c < 3; ++c)
            straight[i + c] = a == 0 ? 0 : static_cast<uint8_t>(std::min(255u, (straight[i + c] * 255u + a / 2) / a));
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        if (error) *error = "out of memory writing " + path;
        return false;
    }
    std::vector<png_bytep> rows(static_cast<size_t>(image.height));
    for (int y = 0; y < image.height; ++y)
        rows[static_cast<size_t>(y)] = &straight[static_cast<size_t>(y) * static_cast<size_t>(image.width) * 4];
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        if (error) *error = "cannot write " + path;
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 3);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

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

Image Over(const Image& top, const Image& under) {
    Image out(top.width, top.height);
    for (size_t i = 0; i < out.rgba.size(); i += 4) {
        const unsigned inv = 255u - top.rgba[i + 3];
        for (size_t c = 0; c < 4; ++c)
            out.rgba[i + c] = static_cast<uint8_t>(std::min(255u, top.rgba[i + c] + (under.rgba[i + c] * inv + 127u) / 255u));
    }
    return out;
}

Image Checkerboard(int width, int height) {
    Image out(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t v = ((x / 16 + y / 16) % 2) ? 102 : 153;
            uint8_t* p = out.At(x, y);
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    return out;
}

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

ImageDifference Compare(const Image& a, const Image& b) {
    ImageDifference d;
    if (a.width != b.width || a.height != b.height) {
        d.maxDifference = 255;
        d.meanDifference = 255.0;
        return d;
    }
    double sum = 0.0;
    for (size_t i = 0; i < a.rgba.size(); ++i) {
        const int diff = std::abs(static_cast<int>(a.rgba[i]) - static_cast<int>(b.rgba[i]));
        d.maxDifference = std::max(d.maxDifference, diff);
        sum += diff;
    }
    d.meanDifference = a.rgba.empty() ? 0.0 : sum / static_cast<double>(a.rgba.size());
    return d;
}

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
