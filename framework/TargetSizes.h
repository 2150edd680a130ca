// Size rules of the framework's targets, as plain functions of the sizes
// a frame starts from. All rounding is to the nearest integer, halves away
// from zero.
#pragma once

#include "gl/RenderTarget.h"

namespace sizes {

constexpr int kFieldWidth = 480;
constexpr int kMinFieldHeight = 16;
// The field height follows the stored viewport's aspect; a viewport of an
// absurd aspect would ask for a texture taller than any GPU allows.
constexpr int kMaxFieldHeight = 4096;
constexpr double kAutoScalePixels = 8294400.0;    // 3840 x 2160
constexpr double kMemoryCapPixels = 2073600.0;    // 1920 x 1080
constexpr double kLargeOutputPixels = 4000000.0;  // inertia low-pass threshold
constexpr float kFullScaleBelow = 0.999f;

// Option index of Render_Scale: 0 Auto, 1 Full, 2 75%, 3 50%; anything else
// (or no parameter, passed as -1) uses the automatic rule.
float RenderScaleFactor(int renderScaleOption, int width, int height);
gl::TargetSize ScaledSize(int width, int height, float factor);
int FieldHeight(int storedWidth, int storedHeight);
gl::TargetSize MemorySize(int width, int height, float scale);
gl::TargetSize PreSize(gl::TargetSize scaled, float preScale, double pixelBudget, int fixedWidth, int fixedHeight);
// The stabilised input: the host's picture (not the texture's margin
// beyond it), at a reduced scale no larger than the scaled output.
gl::TargetSize StabiliserSize(int pictureWidth, int pictureHeight, bool reduced, gl::TargetSize scaled);

// A parameter value as an option index: non-finite values give `absent`,
// huge ones are bounded before the conversion.
int RoundOption(float value, int absent);

}  // namespace sizes
