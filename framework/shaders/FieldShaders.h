// Mask field and its blurs, and the vertex stage every analysis and debris
// program shares. The pipeline (FieldPasses.cpp) sets their uniforms.
#pragma once

// `picture(p)`: the input at p (0..1, clamped, times maxUV). Reads stay half
// a texel inside the picture, so linear filtering never blends in the
// host's margin beyond it. Shared by the programs that read the input.
#define KYR_GLSL_PICTURE_READ \
    "vec4 picture(vec2 p)\n" \
    "{\n" \
    "    vec2 q = clamp(p, 0.0, 1.0) * maxUV;\n" \
    "    return texture(inputTexture, min(q, maxUV - 0.5 / vec2(textureSize(inputTexture, 0))));\n" \
    "}\n"

// Pass-through: clip-space position, quad coordinate 0..1 as `uv`.
inline constexpr const char* kFieldVS = R"GLSL(#version 410 core
layout(location = 0) in vec4 vPosition;
layout(location = 1) in vec2 vUV;
out vec2 uv;
void main()
{
    gl_Position = vPosition;
    uv = vUV;
}
)GLSL";

// r mask, a premultiplied luma, each averaged over 2x2 sub-samples of a
// field texel; g and b are filled by the blur.
// maskMode: 0 alpha, 1 luma key, 2 whole frame.
inline constexpr const char* kMaskFieldFS = R"GLSL(#version 410 core
in vec2 uv;
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform float maskMode;
uniform float lumaKey;

float lum(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

)GLSL" KYR_GLSL_PICTURE_READ R"GLSL(
void main()
{
    const vec2 offsets[4] = vec2[4](vec2(-0.25, -0.25), vec2(0.25, -0.25), vec2(-0.25, 0.25), vec2(0.25, 0.25));
    int mode = int(maskMode + 0.5);
    float m = 0.0;
    float l = 0.0;
    for (int i = 0; i < 4; ++i) {
        vec2 p = uv + offsets[i] * fieldTexel;
        vec4 q = picture(p);
        vec3 s = q.a > 1e-4 ? q.rgb / q.a : vec3(0.0);
        float y = lum(s);
        float mm;
        if (mode == 1)
            mm = smoothstep(lumaKey - 0.04, lumaKey + 0.04, y) * (q.a >= 1e-4 ? 1.0 : 0.0);
        else if (mode == 2)
            mm = 1.0;
        else
            mm = q.a;
        m += mm;
        l += y * q.a;
    }
    fragColor = vec4(m / 4.0, 0.0, 0.0, l / 4.0);
}
)GLSL";

// Separable blur of the mask: pass 0 blurs r along x into g (9 taps,
// sigma 2) and b (15 taps every 3 texels, sigma 12); pass 1 blurs g and b
// along y. r and a pass through.
inline constexpr const char* kFieldBlurFS = R"GLSL(#version 410 core
in vec2 uv;
out vec4 fragColor;
uniform sampler2D src;
uniform vec2 dir;
uniform float passIndex;

void main()
{
    vec4 t = texture(src, uv);
    bool horizontal = passIndex < 0.5;
    float softSum = 0.0;
    float softWeight = 0.0;
    for (int i = -4; i <= 4; ++i) {
        float w = exp(-float(i * i) / 8.0);
        vec4 s = texture(src, uv + dir * float(i));
        softSum += w * (horizontal ? s.r : s.g);
        softWeight += w;
    }
    float wideSum = 0.0;
    float wideWeight = 0.0;
    for (int i = -7; i <= 7; ++i) {
        float w = exp(-float(i * i) / 32.0);
        vec4 s = texture(src, uv + dir * float(3 * i));
        wideSum += w * (horizontal ? s.r : s.b);
        wideWeight += w;
    }
    fragColor = vec4(t.r, softSum / softWeight, wideSum / wideWeight, t.a);
}
)GLSL";
