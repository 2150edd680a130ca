#version 410 core
// Full-resolution motion for the reveal: a texel moves when five or more
// of its 3x3 neighbourhood changed by at least thr.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D curTex;
uniform sampler2D prevTex;
uniform sampler2D histTex;
uniform vec2 texel;
uniform float thr;
uniform float decay;
uniform float warm;

#include "luma.glsl"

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
