#version 410 core
// A convolution stage: one output texel (four channels of one pixel) a
// fragment. Weights and biases come from uniform blocks: for output slice
// os, tap (ky, kx) and input slice is, the four vectors from
// (((os * KH + ky) * KW + kx) * IN_SLICES + is) * 4 hold each output
// channel's weights over the four input channels (depthwise: one vector
// at (ky * KW + kx) * OUT_SLICES + os). Then the activation, then a
// residual tensor of the output's size added (RESIDUAL).
//
//   KIND 0 convolution, 1 depthwise, 2 transposed (stride is the
//   upsampling, PAD_Y/X the crop)
#include "read.glsl"
#ifndef KIND
#define KIND 0
#define KH 1
#define KW 1
#define STRIDE_Y 1
#define STRIDE_X 1
#define DILATION_Y 1
#define DILATION_X 1
#define PAD_Y 0
#define PAD_X 0
#define IN_SLICES 1
#define OUT_SLICES 1
#define OUT_W 1
#define WEIGHT_VECTORS 4
#endif
layout(location = 0) out vec4 fragColor;
layout(std140) uniform Weights { vec4 w[WEIGHT_VECTORS]; };
layout(std140) uniform Biases { vec4 b[OUT_SLICES]; };
#ifdef RESIDUAL
uniform sampler2D residual;
#endif

#ifdef ALL_OUTPUTS
// Every output slice of the pixel, the weights read at the same places in
// every fragment (loads a GPU makes once a wave, not once a fragment):
// for a layer of many input and few output slices, the weight loads cost
// more than the products repeated for each slice.
vec4 allOutputs(int x, int y, int os)
{
    vec4 accs[OUT_SLICES];
    for (int o = 0; o < OUT_SLICES; ++o) accs[o] = b[o];
    for (int ky = 0; ky < KH; ++ky) {
        int iy = y * STRIDE_Y - PAD_Y + ky * DILATION_Y;
        if (iy < 0 || iy >= READ_H) continue;
        for (int kx = 0; kx < KW; ++kx) {
            int ix = x * STRIDE_X - PAD_X + kx * DILATION_X;
            if (ix < 0 || ix >= READ_W) continue;
            for (int is = 0; is < IN_SLICES; ++is) {
                vec4 v = readValue(ivec2(ix, iy), is);
                for (int o = 0; o < OUT_SLICES; ++o) {
                    int k = (((o * KH + ky) * KW + kx) * IN_SLICES + is) * 4;
                    accs[o] += v * mat4(w[k], w[k + 1], w[k + 2], w[k + 3]);
                }
            }
        }
    }
    return accs[os];
}
#endif

void main()
{
    ivec2 f = ivec2(gl_FragCoord.xy);
    int os = f.x / OUT_W;
    int x = f.x - os * OUT_W;
    int y = f.y;
#ifdef ALL_OUTPUTS
    vec4 acc = allOutputs(x, y, os);
#else
    vec4 acc = b[os];
    for (int ky = 0; ky < KH; ++ky) {
#if KIND == 2
        int ty = y + PAD_Y - ky;
        int iy = ty / STRIDE_Y;
        if (ty < 0 || iy * STRIDE_Y != ty || iy >= READ_H) continue;
#else
        int iy = y * STRIDE_Y - PAD_Y + ky * DILATION_Y;
        if (iy < 0 || iy >= READ_H) continue;
#endif
        for (int kx = 0; kx < KW; ++kx) {
#if KIND == 2
            int tx = x + PAD_X - kx;
            int ix = tx / STRIDE_X;
            if (tx < 0 || ix * STRIDE_X != tx || ix >= READ_W) continue;
#else
            int ix = x * STRIDE_X - PAD_X + kx * DILATION_X;
            if (ix < 0 || ix >= READ_W) continue;
#endif
#if KIND == 1
            acc += readValue(ivec2(ix, iy), os) * w[(ky * KW + kx) * OUT_SLICES + os];
#else
            int base = ((os * KH + ky) * KW + kx) * IN_SLICES * 4;
            for (int is = 0; is < IN_SLICES; ++is) {
                vec4 v = readValue(ivec2(ix, iy), is);
                int k = base + is * 4;
                acc += v * mat4(w[k], w[k + 1], w[k + 2], w[k + 3]);
            }
#endif
        }
    }
#endif
    acc = activate(acc);
#ifdef RESIDUAL
    acc += texelFetch(residual, f, 0);
#endif
    fragColor = acc;
}
