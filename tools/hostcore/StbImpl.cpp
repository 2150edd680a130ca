// The one translation unit that compiles the header-only image codecs.
// PNG only; pictures larger than 16384 on a side are refused.
#define STBI_ONLY_PNG
#define STBI_MAX_DIMENSIONS 16384
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image.h>
#include <stb_image_write.h>

// Text as rectangles, from stb's easy font (a small bitmap-like font drawn
// as quads).
#include <stb_easy_font.h>

#include <array>
#include <string>
#include <vector>

namespace hostcore {

std::vector<std::array<float, 4>> TextRectangles(const std::string& text) {
    struct Vertex {
        float x, y, z;
        unsigned char colour[4];
    };
    std::vector<Vertex> vertices(text.size() * 64 + 64);
    std::vector<char> chars(text.begin(), text.end());
    chars.push_back('\0');
    unsigned char white[4] = {255, 255, 255, 255};
    const int quads = stb_easy_font_print(0.0f, 0.0f, chars.data(), white, vertices.data(),
                                          static_cast<int>(vertices.size() * sizeof(Vertex)));
    std::vector<std::array<float, 4>> rectangles;
    for (int q = 0; q < quads; ++q) {
        const Vertex* v = &vertices[static_cast<size_t>(q) * 4];
        rectangles.push_back({v[0].x, v[0].y, v[2].x, v[2].y});
    }
    return rectangles;
}

}  // namespace hostcore
