// Stabilisers, motion programs and the two copies. The pipeline
// (InputPasses.cpp, FieldPasses.cpp, EffectPasses.cpp) sets their uniforms.
#pragma once

#include "FieldShaders.h"

// Smooths the input's alpha over time; colour stays this frame's wherever
// this frame has alpha enough to carry it.
inline constexpr const char* kInputStabFS = R"GLSL(#version 410 core
in vec2 uv;
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform sampler2D prevTex;
uniform float amin;
uniform float warm;

void main()
{
    vec4 cur = texture(inputTexture, uv);
    vec4 prev = texture(prevTex, uv);
    float k = clamp(amin + smoothstep(0.1, 0.45, abs(cur.a - prev.a)), 0.0, 1.0);
    float sa = warm > 0.5 ? mix(prev.a, cur.a, k) : cur.a;
    vec3 colour = cur.a > 0.02 ? cur.rgb / cur.a : (prev.a > 1e-3 ? prev.rgb / prev.a : vec3(0.0));
    fragColor = vec4(colour * sa, sa);
}
)GLSL";

// Smooths the blurred mask field over time, each channel on its own.
inline constexpr const char* kFieldStabFS = R"GLSL(#version 410 core
in vec2 uv;
out vec4 fragColor;
uniform sampler2D curTex;
uniform sampler2D prevTex;
uniform float amin;
uniform float warm;

void main()
{
    vec4 cur = texture(curTex, uv);
    vec4 prev = texture(prevTex, uv);
    vec4 f = clamp(amin + smoothstep(0.06, 0.35, abs(cur - prev)), 0.0, 1.0);
    fragColor = warm > 0.5 ? mix(prev, cur, f) : cur;
}
)GLSL";

// Field-resolution motion: r history with fading, spreading trails,
// g raw motion of this frame, b this frame's luma.
inline constexpr const char* kMotionFS = R"GLSL(#version 410 core
in vec2 uv;
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform sampler2D prevTex;
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform float sens;
uniform float decay;
uniform float warm;

float lum(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

)GLSL" KYR_GLSL_PICTURE_READ R"GLSL(
void main()
{
    const vec2 offsets[4] = vec2[4](vec2(-0.25, -0.25), vec2(0.25, -0.25), vec2(-0.25, 0.25), vec2(0.25, 0.25));
    float lc = 0.0;
    for (int i = 0; i < 4; ++i)
        lc += lum(picture(uv + offsets[i] * fieldTexel).rgb);
    lc *= 0.25;
    vec4 p = texture(prevTex, uv);
    float thr = mix(0.14, 0.012, sens);
    float raw = smoothstep(thr, thr * 2.5 + 0.02, abs(lc - p.b)) * warm;
    float nb = 0.25 * (texture(prevTex, uv + vec2(fieldTexel.x, 0.0)).r + texture(prevTex, uv - vec2(fieldTexel.x, 0.0)).r +
                       texture(prevTex, uv + vec2(0.0, fieldTexel.y)).r + texture(prevTex, uv - vec2(0.0, fieldTexel.y)).r);
    float hist = max(raw, mix(p.r, nb, 0.5) * decay);
    fragColor = vec4(hist, raw, lc, 1.0);
}
)GLSL";

// Full-resolution motion for the reveal: a texel moves when five or more
// of its 3x3 neighbourhood changed by at least thr.
inline constexpr const char* kRevealMotionFS = R"GLSL(#version 410 core
in vec2 uv;
out vec4 fragColor;
uniform sampler2D curTex;
uniform sampler2D prevTex;
uniform sampler2D histTex;
uniform vec2 texel;
uniform float thr;
uniform float decay;
uniform float warm;

float lum(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

void main()
{
    float n = 0.0;
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            vec2 q = uv + vec2(float(i), float(j)) * texel;
            vec4 c = texture(curTex, q);
            vec4 p = texture(prevTex, q);
            float d = max(abs(lum(c.rgb) - lum(p.rgb)), 0.8 * abs(c.a - p.a));
            n += d >= thr ? 1.0 : 0.0;
        }
    }
    float raw = smoothstep(2.5, 5.0, n) * warm;
    float hb = 0.5 * texture(histTex, uv).r +
               0.125 * (texture(histTex, uv + vec2(2.0 * texel.x, 0.0)).r + texture(histTex, uv - vec2(2.0 * texel.x, 0.0)).r +
                        texture(histTex, uv + vec2(0.0, 2.0 * texel.y)).r + texture(histTex, uv - vec2(0.0, 2.0 * texel.y)).r);
    float h = max(raw, hb * decay);
    fragColor = vec4(h, raw, 0.0, 1.0);
}
)GLSL";

// The visible picture without the host's margin, resampled to the target.
inline constexpr const char* kInputCopyFS = R"GLSL(#version 410 core
in vec2 uv;
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform vec2 maxUV;
void main()
{
    vec2 q = uv * maxUV;
    fragColor = texture(inputTexture, min(q, maxUV - 0.5 / vec2(textureSize(inputTexture, 0))));
}
)GLSL";

inline constexpr const char* kCopyFS = R"GLSL(#version 410 core
in vec2 uv;
out vec4 fragColor;
uniform sampler2D src;
void main()
{
    fragColor = texture(src, uv);
}
)GLSL";
