/*
 * Works out target sizes by arithmetic alone, with no state and no GL calls. An option value goes
 * through RoundOption to RenderScaleFactor, whose factor ScaledSize applies; PreSize and
 * StabiliserSize take a scaled size as a starting point. Lower bounds keep sides from reaching
 * zero, and pixel caps shrink both sides together.
 */
#include "TargetSizes.h"

#include <algorithm>
#include <cmath>

namespace sizes {

namespace {
int RoundHalfAway(double v) {
    // NaN is the one value unequal to itself; the clamp would let it through to the conversion.
    if (!(v == v)) return 0;
    // Keeps the value inside a 32-bit int, since converting a larger one is undefined.
    v = std::clamp(v, -2.0e9, 2.0e9);
    return static_cast<int>(std::lround(v));
}

gl::TargetSize CapPixels(int w, int h, double cap) {
    // Multiplied as doubles, because the product of two large ints can overflow.
    const double pixels = static_cast<double>(w) * static_cast<double>(h);
    if (pixels > cap) {
        // One factor for both sides keeps the aspect: 3840 x 2160 under a cap of 2073600 is four
        // times too large, so g is 0.5 and the result 1920 x 1080. The least side of 8 wins over
        // the cap.
        const double g = 1.0 / std::sqrt(pixels / cap);
        w = std::max(8, static_cast<int>(std::floor(w * g)));
        h = std::max(8, static_cast<int>(std::floor(h * g)));
    }
    return gl::TargetSize{w, h};
}
}  // namespace

int RoundOption(float value, int absent) {
    if (!std::isfinite(value)) return absent;
    return RoundHalfAway(static_cast<double>(value));
}

float RenderScaleFactor(int option, int width, int height) {
    switch (option) {
    case 1: return 1.0f;
    case 2: return 0.75f;
    case 3: return 0.5f;
    default: break;
    }
    const double area = static_cast<double>(width) * static_cast<double>(height);
    if (area <= 1.0) return 1.0f;
    const double q = std::sqrt(kAutoScalePixels / area);
    // 7680 x 4320 gives 0.5, while 4096 x 2160 gives about 0.97 and stays at full size: a small
    // saving is not taken.
    return q < 0.92 ? static_cast<float>(q) : 1.0f;
}

gl::TargetSize ScaledSize(int width, int height, float factor) {
    const float w = static_cast<float>(width) * factor;
    const float h = static_cast<float>(height) * factor;
    return gl::TargetSize{std::max(16, RoundHalfAway(static_cast<double>(w))),
                      std::max(16, RoundHalfAway(static_cast<double>(h)))};
}

int FieldHeight(int storedWidth, int storedHeight) {
    // A 1920 x 1080 viewport gives 480 * 1080 / 1920 = 270. Sides below 1 count as 1, so nothing
    // divides by zero.
    const double h = static_cast<double>(kFieldWidth) * std::max(1.0, static_cast<double>(storedHeight)) /
                     std::max(1.0, static_cast<double>(storedWidth));
    return std::clamp(RoundHalfAway(h), kMinFieldHeight, kMaxFieldHeight);
}

gl::TargetSize MemorySize(int width, int height, float scale) {
    const int w = std::max(8, RoundHalfAway(static_cast<double>(width) * static_cast<double>(scale)));
    const int h = std::max(8, RoundHalfAway(static_cast<double>(height) * static_cast<double>(scale)));
    return CapPixels(w, h, kMemoryCapPixels);
}

gl::TargetSize PreSize(gl::TargetSize scaled, float preScale, double pixelBudget, int fixedWidth, int fixedHeight) {
    // A fixed size is returned as it is, past the least sides and the pixel budget.
    if (fixedWidth > 0) return gl::TargetSize{fixedWidth, fixedHeight};
    double s = static_cast<double>(preScale);
    if (scaled.height > 720)
        s = std::max(s, 720.0 / scaled.height);
    else
        s = std::max(s, 1.0);
    const int w = std::max(8, RoundHalfAway(scaled.width * s));
    const int h = std::max(8, RoundHalfAway(scaled.height * s));
    return CapPixels(w, h, std::max(4096.0, pixelBudget));
}

gl::TargetSize StabiliserSize(int pictureWidth, int pictureHeight, bool reduced, gl::TargetSize scaled) {
    gl::TargetSize s{std::max(1, pictureWidth), std::max(1, pictureHeight)};
    if (reduced) {
        // Each side is limited on its own, so the result never exceeds the picture either.
        s.width = std::min(s.width, scaled.width);
        s.height = std::min(s.height, scaled.height);
    }
    return s;
}

}  // namespace sizes
