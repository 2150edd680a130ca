#version 410 core
// r mask, a premultiplied luma, each averaged over 2x2 sub-samples of a
// field texel; g and b are filled by the blur.
// maskMode: 0 alpha, 1 luma key, 2 whole frame.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform float maskMode;
uniform float lumaKey;

#include "luma.glsl"

#include "picture_read.glsl"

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
