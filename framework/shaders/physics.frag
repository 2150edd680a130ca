#version 410 core
// Stage 0 writes the spring state (spring velocity, soft mask, luma);
// stage 1 the physics field (body velocity, spring displacement).
in vec2 uv;
out vec4 fragColor;
uniform sampler2D fieldTex;
uniform sampler2D physTex;
uniform sampler2D physVTex;
uniform vec2 fieldTexel;
uniform float dt;
uniform float warm;
uniform float inertia;
uniform float stage;

// Spring: natural frequency sqrt(101)/2pi ~ 1.6 Hz, damping ratio 0.35.
const float kStiffness = 101.0;
const float kDamping = 7.034912934784623;  // 2 * 0.35 * sqrt(101)

float sig(vec2 p)
{
    vec4 f = texture(fieldTex, p);
    return 0.75 * f.g + 0.25 * f.a;
}

void main()
{
    vec2 e = fieldTexel;
    vec4 F = texture(fieldTex, uv);
    vec4 Pp = texture(physTex, uv);
    vec4 Vp = texture(physVTex, uv);

    float sxx = 0.0, sxy = 0.0, syy = 0.0, sxt = 0.0, syt = 0.0;
    for (int j = -2; j <= 2; ++j) {
        for (int i = -2; i <= 2; ++i) {
            vec2 q = uv + vec2(float(i), float(j)) * e * 1.5;
            vec2 g = vec2((sig(q + vec2(e.x, 0.0)) - sig(q - vec2(e.x, 0.0))) / (2.0 * e.x),
                          (sig(q + vec2(0.0, e.y)) - sig(q - vec2(0.0, e.y))) / (2.0 * e.y));
            vec4 spring = texture(physVTex, q);
            float t = (sig(q) - (0.75 * spring.b + 0.25 * spring.a)) / dt;
            float w = exp(-float(i * i + j * j) * 0.25);
            sxx += g.x * g.x * w;
            sxy += g.x * g.y * w;
            syy += g.y * g.y * w;
            sxt += g.x * t * w;
            syt += g.y * t * w;
        }
    }
    float tr = sxx + syy;
    float lambda = 0.02 * tr + 1e-3;
    float det = (sxx + lambda) * (syy + lambda) - sxy * sxy;
    vec2 vn = -vec2((syy + lambda) * sxt - sxy * syt, (sxx + lambda) * syt - sxy * sxt) / max(det, 1e-6);
    vn = clamp(vn, -4.0, 4.0);
    vn *= smoothstep(0.03, 0.09, length(vn));
    float wv = smoothstep(20.0, 200.0, tr) * warm;

    vec2 nbrSum = vec2(0.0);
    float nbrWeight = 0.0;
    for (int k = 0; k < 8; ++k) {
        float a = 6.28318530718 * float(k) / 8.0;
        vec2 q = uv + vec2(cos(a), sin(a)) * e * 2.5;
        float m = 0.3 + texture(fieldTex, q).g;
        nbrSum += m * texture(physTex, q).rg;
        nbrWeight += m;
    }
    vec2 nbr = nbrSum / nbrWeight;

    float inside = smoothstep(0.3, 0.7, F.g);
    float keep = exp(-dt * mix(4.0, 1.5, inside));
    vec2 vel = mix(mix(nbr, Pp.rg, 0.35) * keep, vn, 0.6 * wv) * warm;
    vec2 acc = clamp((vel - Pp.rg) / dt, -6.0, 6.0);
    vec2 sv = Vp.rg + (-kStiffness * Pp.ba - kDamping * Vp.rg - 3.0 * inertia * acc) * dt;
    vec2 D = clamp(Pp.ba + sv * dt, -0.08, 0.08);
    fragColor = stage < 0.5 ? vec4(sv * warm, F.g, F.a) : vec4(vel, D * warm);
}
