// The value a stage reads at a pixel of its input, slice s (four
// channels): resize(source * scale) + addend, each part present as the
// stage's defines say (Plan.h, Read). Tensors lie in tiles: slice s of
// pixel (x, y) is texel (s * width + x, y). Callers read inside the
// input only; the padding is theirs.
//
//   READ_IMAGE       the network's image: the picture, read bilinearly at
//                    the model's texel centres (row 0 at the top), black
//                    outside it (the letterbox)
//   READ_W, READ_H   the value's size as read
//   SRC_W, SRC_H     the source's size (with READ_RESIZE)
//   READ_SCALE       times the excitation's vector
//   READ_ADD         plus a tensor of the read size
//   READ_RESIZE      bilinear, as TFLite resizes: RESIZE_HALF_PIXEL,
//                    RESIZE_ALIGN_CORNERS
// A stage's defines set these; the defaults make a text that compiles alone
// (the shader check).
#ifndef READ_W
#define READ_W 1
#define READ_H 1
#endif
#ifndef ACTIVATION
#define ACTIVATION 0
#endif
#ifdef READ_IMAGE
uniform sampler2D image;
uniform vec4 imageMap;  // picture uv of a model texel centre: (p + 0.5) * xy + zw
uniform vec2 imageMaxUV;
vec4 readValue(ivec2 p, int s)
{
    vec2 uv = (vec2(p) + 0.5) * imageMap.xy + imageMap.zw;
    if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0)))) return vec4(0.0);
    vec2 q = min(uv * imageMaxUV, imageMaxUV - 0.5 / vec2(textureSize(image, 0)));
    return vec4(texture(image, q).rgb, 0.0);
}
#else
uniform sampler2D source;
#ifdef READ_SCALE
uniform sampler2D scale;
#endif
#ifdef READ_ADD
uniform sampler2D addend;
#endif
#ifndef SRC_W
#define SRC_W READ_W
#define SRC_H READ_H
#endif
vec4 sourceAt(int x, int y, int s) { return texelFetch(source, ivec2(s * SRC_W + x, y), 0); }

#ifdef READ_RESIZE
void resizeAxis(int d, int inSize, int outSize, out int lo, out int hi, out float f)
{
#ifdef RESIZE_ALIGN_CORNERS
    float k = outSize > 1 ? float(inSize - 1) / float(outSize - 1) : float(inSize) / float(outSize);
#else
    float k = float(inSize) / float(outSize);
#endif
#ifdef RESIZE_HALF_PIXEL
    float v = (float(d) + 0.5) * k - 0.5;
#else
    float v = float(d) * k;
#endif
    lo = max(int(floor(v)), 0);
    hi = min(int(ceil(v)), inSize - 1);
    f = v - float(lo);
}
#endif

vec4 readValue(ivec2 p, int s)
{
#ifdef READ_RESIZE
    int x0, x1, y0, y1;
    float fx, fy;
    resizeAxis(p.x, SRC_W, READ_W, x0, x1, fx);
    resizeAxis(p.y, SRC_H, READ_H, y0, y1, fy);
    vec4 v = sourceAt(x0, y0, s) * ((1.0 - fy) * (1.0 - fx)) + sourceAt(x0, y1, s) * (fy * (1.0 - fx)) +
             sourceAt(x1, y0, s) * ((1.0 - fy) * fx) + sourceAt(x1, y1, s) * (fy * fx);
#else
    vec4 v = sourceAt(p.x, p.y, s);
#endif
#ifdef READ_SCALE
    v *= texelFetch(scale, ivec2(s, 0), 0);
#endif
#ifdef READ_ADD
    v += texelFetch(addend, ivec2(s * READ_W + p.x, p.y), 0);
#endif
    return v;
}
#endif

// ACTIVATION: 0 none, 1 relu, 2 relu6, 3 hard swish, 4 logistic.
vec4 activate(vec4 x)
{
#if ACTIVATION == 1
    return max(x, 0.0);
#elif ACTIVATION == 2
    return clamp(x, 0.0, 6.0);
#elif ACTIVATION == 3
    return x * clamp(x + 3.0, 0.0, 6.0) / 6.0;
#elif ACTIVATION == 4
    return 1.0 / (1.0 + exp(-x));
#else
    return x;
#endif
}
