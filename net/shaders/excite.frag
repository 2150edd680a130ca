#version 410 core
// A squeeze-and-excite vector: the mean of every channel from the row
// sums (READ_H rows of READ_W values), then the 1x1 layers on it: with
// TWO_LAYERS the first (blocks Weights, Biases; activation ACTIVATION1)
// makes MID_SLICES hidden slices, the last (Weights2, Biases2, or the
// first blocks alone; activation ACTIVATION) this fragment's output slice.
// Weights as conv.frag lays them out with one tap.
#include "read.glsl"
#ifndef IN_SLICES
#define IN_SLICES 1
#define OUT_SLICES 1
#define WEIGHT_VECTORS 4
#define BIAS_VECTORS 1
#endif
#ifndef ACTIVATION1
#define ACTIVATION1 0
#endif
layout(location = 0) out vec4 fragColor;
uniform sampler2D rows;
// READ_H and IN_SLICES, as uniforms: the loops over them stay loops
// (unrolled, they make programs some compilers take minutes over).
uniform int rowCount;
uniform int inSlices;
layout(std140) uniform Weights { vec4 w[WEIGHT_VECTORS]; };
layout(std140) uniform Biases { vec4 b[BIAS_VECTORS]; };
#ifdef TWO_LAYERS
layout(std140) uniform Weights2 { vec4 w2[WEIGHT2_VECTORS]; };
layout(std140) uniform Biases2 { vec4 b2[OUT_SLICES]; };
#endif

vec4 activateHidden(vec4 x)
{
#if ACTIVATION1 == 1
    return max(x, 0.0);
#elif ACTIVATION1 == 2
    return clamp(x, 0.0, 6.0);
#elif ACTIVATION1 == 3
    return x * clamp(x + 3.0, 0.0, 6.0) / 6.0;
#elif ACTIVATION1 == 4
    return 1.0 / (1.0 + exp(-x));
#else
    return x;
#endif
}

vec4 meanOf(int is)
{
    vec4 sum = vec4(0.0);
    for (int y = 0; y < rowCount; ++y) sum += texelFetch(rows, ivec2(is, y), 0);
    return sum / float(READ_H * READ_W);
}

void main()
{
    int os = int(gl_FragCoord.x);
#ifdef TWO_LAYERS
    vec4 hidden[MID_SLICES];
    for (int hs = 0; hs < MID_SLICES; ++hs) hidden[hs] = b[hs];
    for (int is = 0; is < inSlices; ++is) {
        vec4 m = meanOf(is);
        for (int hs = 0; hs < MID_SLICES; ++hs) {
            int k = (hs * IN_SLICES + is) * 4;
            hidden[hs] += m * mat4(w[k], w[k + 1], w[k + 2], w[k + 3]);
        }
    }
    vec4 acc = b2[os];
    for (int hs = 0; hs < MID_SLICES; ++hs) {
        int k = (os * MID_SLICES + hs) * 4;
        acc += activateHidden(hidden[hs]) * mat4(w2[k], w2[k + 1], w2[k + 2], w2[k + 3]);
    }
#else
    vec4 acc = b[os];
    for (int is = 0; is < inSlices; ++is) {
        int k = (os * IN_SLICES + is) * 4;
        acc += meanOf(is) * mat4(w[k], w[k + 1], w[k + 2], w[k + 3]);
    }
#endif
    fragColor = activate(acc);
}
