#version 410 core
// The linear terms of the body's optical flow at each field texel: the
// gradient of the signal and its change since the spring state, per second.
// Both are linear in the textures, so the physics pass can read them
// between texels and get what it would have computed there itself. The
// target reaches `termsMargin` texels beyond the field on every side,
// where the reads clamp to the edge as the direct computation's would.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D fieldTex;
uniform sampler2D physVTex;
uniform vec2 fieldTexel;
uniform float dt;
uniform float termsMargin;

float sig(vec2 p)
{
    vec4 f = texture(fieldTex, p);
    return 0.75 * f.g + 0.25 * f.a;
}

void main()
{
    vec2 e = fieldTexel;
    vec2 cells = 1.0 / e;
    vec2 p = (uv * (cells + 2.0 * termsMargin) - termsMargin) * e;
    vec2 g = vec2((sig(p + vec2(e.x, 0.0)) - sig(p - vec2(e.x, 0.0))) / (2.0 * e.x),
                  (sig(p + vec2(0.0, e.y)) - sig(p - vec2(0.0, e.y))) / (2.0 * e.y));
    vec4 spring = texture(physVTex, p);
    float t = (sig(p) - (0.75 * spring.b + 0.25 * spring.a)) / dt;
    fragColor = vec4(g, t, 0.0);
}
