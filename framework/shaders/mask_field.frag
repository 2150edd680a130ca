#version 410 core
// The mask field: r mask, a premultiplied luma, each averaged over 2x2
// sub-samples of a field texel; g and b are filled by the blur.
// maskMode: 0 alpha, 1 luma key, 2 whole frame.
// With FX_WITH_MOTION the same sub-samples give the motion field as a
// second output: r history with fading, spreading trails, g raw motion of
// this frame, b this frame's luma.
in vec2 uv;
layout(location = 0) out vec4 fragColor;
uniform sampler2D inputTexture;
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform float maskMode;
uniform float lumaKey;
#ifdef FX_WITH_MOTION
layout(location = 1) out vec4 motionOut;
uniform sampler2D prevTex;
uniform float sens;
uniform float decay;
uniform float warm;
#endif

#include "luma.glsl"

#include "picture_read.glsl"

void main()
{
    const vec2 offsets[4] = vec2[4](vec2(-0.25, -0.25), vec2(0.25, -0.25), vec2(-0.25, 0.25), vec2(0.25, 0.25));
    int mode = int(maskMode + 0.5);
    float m = 0.0;
    float l = 0.0;
    float lc = 0.0;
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
        lc += lum(q.rgb);
    }
    fragColor = vec4(m / 4.0, 0.0, 0.0, l / 4.0);
#ifdef FX_WITH_MOTION
    lc *= 0.25;
    vec4 prev = texture(prevTex, uv);
    float thr = mix(0.14, 0.012, sens);
    float raw = smoothstep(thr, thr * 2.5 + 0.02, abs(lc - prev.b)) * warm;
    float nb = 0.25 * (texture(prevTex, uv + vec2(fieldTexel.x, 0.0)).r + texture(prevTex, uv - vec2(fieldTexel.x, 0.0)).r +
                       texture(prevTex, uv + vec2(0.0, fieldTexel.y)).r + texture(prevTex, uv - vec2(0.0, fieldTexel.y)).r);
    float hist = max(raw, mix(prev.r, nb, 0.5) * decay);
    motionOut = vec4(hist, raw, lc, 1.0);
#endif
}
