/*
 * Draws one frame of a waving figure at time t, keeping no state between calls. Travel and a few
 * sine waves place the joints first; then each pixel measures its signed distance to the head,
 * torso, arms and legs and takes the colour of the nearest. Coordinates run from 0 to 1 up the
 * frame, and x uses the same scale, so the figure keeps its proportions whatever the aspect ratio.
 */
#include "DemoPerformer.h"

#include <algorithm>
#include <cmath>

namespace hostcore {

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Vec {
    double x, y;
};
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator*(Vec a, double k) { return {a.x * k, a.y * k}; }
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
double Length(Vec a) { return std::sqrt(Dot(a, a)); }

// Distance to a capsule from a to b of radius r (negative inside).
double Capsule(Vec p, Vec a, Vec b, double r) {
    const Vec pa = p - a, ba = b - a;
    // h is the place of the nearest point on the segment, 0 at a and 1 at b. The tiny floor stops
    // a division by zero when a equals b, which leaves a plain circle.
    const double h = std::clamp(Dot(pa, ba) / std::max(Dot(ba, ba), 1e-12), 0.0, 1.0);
    return Length(pa - ba * h) - r;
}
double Ellipse(Vec p, Vec c, double rx, double ry) {
    const Vec d{(p.x - c.x) / rx, (p.y - c.y) / ry};
    // An approximation: zero on the outline and negative inside, but scaled by the smaller radius.
    // With radii 0.105 and 0.19, a point 0.19 above the top reads 0.105.
    return (Length(d) - 1.0) * std::min(rx, ry);
}
double Smooth(double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

struct Rgb {
    double r, g, b;
};

// Where the figure stands: four-second cycle of move right, hold, move
// left, hold, so the body both travels and stops dead.
double Travel(double t) {
    // At t = 0.5 the easing gives -0.16 + 0.32 * 0.5 = 0, the middle. A negative t leaves c at or
    // below 0, which Smooth clamps, so the figure waits at the left.
    const double c = std::fmod(t, 4.0);
    if (c < 1.0) return -0.16 + 0.32 * Smooth(0.0, 1.0, c);
    if (c < 2.0) return 0.16;
    if (c < 3.0) return 0.16 - 0.32 * Smooth(0.0, 1.0, c - 2.0);
    return -0.16;
}

}  // namespace

Image DemoPerformer(int width, int height, double t) {
    Image image(width, height);
    const double aspect = static_cast<double>(width) / std::max(1, height);
    const double pixel = 1.0 / std::max(1, height);  // one pixel in figure units (height = 1)
    const double cx = aspect * 0.5 + Travel(t);
    const double bob = 0.012 * std::sin(t * 2.0 * kPi * 2.0);
    const Vec hip{cx, 0.40 + bob};
    const Vec neck{cx + 0.01 * std::sin(t * 3.1), 0.70 + bob};
    const Vec head{neck.x, neck.y + 0.10};
    const Vec shoulderL{neck.x - 0.09, neck.y - 0.02}, shoulderR{neck.x + 0.09, neck.y - 0.02};
    // Arms wave at 1.5 Hz, out of phase: fast enough to count as motion.
    const double waveL = 0.9 + 1.1 * std::sin(t * 2.0 * kPi * 1.5);
    const double waveR = 0.9 + 1.1 * std::sin(t * 2.0 * kPi * 1.5 + 2.2);
    const Vec elbowL = shoulderL + Vec{-std::cos(waveL * 0.6), std::sin(waveL * 0.6) - 0.4} * 0.13;
    const Vec handL = elbowL + Vec{-std::cos(waveL), std::sin(waveL)} * 0.12;
    const Vec elbowR = shoulderR + Vec{std::cos(waveR * 0.6), std::sin(waveR * 0.6) - 0.4} * 0.13;
    const Vec handR = elbowR + Vec{std::cos(waveR), std::sin(waveR)} * 0.12;
    const double step = 0.04 * std::sin(t * 2.0 * kPi * 1.0);
    const Vec kneeL{hip.x - 0.06 + step, 0.22}, kneeR{hip.x + 0.06 - step, 0.22};
    // The sides take opposite signs, so the legs swing against each other, the feet twice as far
    // as the knees.
    const Vec footL{hip.x - 0.08 + 2 * step, 0.04}, footR{hip.x + 0.08 - 2 * step, 0.04};

    for (int row = 0; row < height; ++row) {
        // Row 0 is the top: at height 100 it samples y = 0.995, and row 99 samples 0.005.
        const double y = 1.0 - (row + 0.5) * pixel;
        for (int col = 0; col < width; ++col) {
            const Vec p{(col + 0.5) * pixel, y};
            // Each part: distance and colour; the nearest covering part wins.
            const double dHead = Length(p - head) - 0.065;
            const double dTorso = Ellipse(p, Vec{cx, (hip.y + neck.y) * 0.5}, 0.105, 0.19);
            const double dArms = std::min({Capsule(p, shoulderL, elbowL, 0.032), Capsule(p, elbowL, handL, 0.026),
                                           Capsule(p, shoulderR, elbowR, 0.032), Capsule(p, elbowR, handR, 0.026)});
            const double dLegs = std::min({Capsule(p, hip + Vec{-0.05, 0}, kneeL, 0.045), Capsule(p, kneeL, footL, 0.038),
                                           Capsule(p, hip + Vec{0.05, 0}, kneeR, 0.045), Capsule(p, kneeR, footR, 0.038)});
            const double d = std::min({dHead, dTorso, dArms, dLegs});
            // A one-pixel ramp across the outline: 1 from half a pixel inside, 0.5 on it, 0 from
            // half a pixel outside.
            const double coverage = std::clamp(0.5 - d / pixel, 0.0, 1.0);
            if (coverage <= 0.0) continue;
            Rgb c;
            // Exact comparison works here because std::min returns one of its arguments unchanged;
            // a tie goes to the earlier branch.
            if (d == dHead) {
                const double shade = 0.75 + 0.25 * (p.y - head.y) / 0.065;
                c = {0.93 * shade, 0.72 * shade, 0.58 * shade};
            } else if (d == dTorso) {
                // Diagonal stripes: edges and luma for the effect to find.
                const double stripe = std::fmod(std::fabs((p.x - cx) * 14.0 + p.y * 9.0), 1.0) < 0.5 ? 1.0 : 0.0;
                c = stripe > 0.5 ? Rgb{0.85, 0.2, 0.3} : Rgb{0.95, 0.9, 0.85};
            } else if (d == dArms) {
                c = {0.9, 0.68, 0.55};
            } else {
                c = {0.15, 0.2, 0.45};
            }
            // The colour is premultiplied: each channel is scaled by coverage, and alpha holds the
            // coverage itself.
            uint8_t* out = image.At(col, row);
            out[0] = static_cast<uint8_t>(std::lround(255.0 * c.r * coverage));
            out[1] = static_cast<uint8_t>(std::lround(255.0 * c.g * coverage));
            out[2] = static_cast<uint8_t>(std::lround(255.0 * c.b * coverage));
            out[3] = static_cast<uint8_t>(std::lround(255.0 * coverage));
        }
    }
    return image;
}

}  // namespace hostcore
