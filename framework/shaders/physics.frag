#version 410 core
// One step of the body physics, two results: the spring state (spring
// velocity, soft mask, luma) and the physics field (body velocity, spring
// displacement). The flow's window sums read the linear terms of the
// terms pass (gradient, change per second); the neighbour taps read the
// float copy of body velocity and soft mask (`nbrTex`). With FX_PLAIN_STEP
// the step computes both itself at each tap, from the mask, physics and
// spring fields alone: the plain form of the same algorithm.
in vec2 uv;
layout(location = 0) out vec4 springOut;
layout(location = 1) out vec4 physOut;
uniform sampler2D fieldTex;
uniform sampler2D physTex;
uniform sampler2D physVTex;
uniform sampler2D termsTex;
uniform sampler2D nbrTex;
uniform vec2 fieldTexel;
uniform float dt;
uniform float warm;
uniform float inertia;
uniform float termsMargin;

// Spring: natural frequency sqrt(101)/2pi ~ 1.6 Hz, damping ratio 0.35.
const float kStiffness = 101.0;
const float kDamping = 7.034912934784623;  // 2 * 0.35 * sqrt(101)

#ifdef FX_PLAIN_STEP
float sig(vec2 p)
{
    vec4 f = texture(fieldTex, p);
    return 0.75 * f.g + 0.25 * f.a;
}

// The flow's linear terms at q: the signal's gradient, and its change since
// the spring state per second.
vec3 flowTerms(vec2 q, vec2 e)
{
    vec2 g = vec2((sig(q + vec2(e.x, 0.0)) - sig(q - vec2(e.x, 0.0))) / (2.0 * e.x),
                  (sig(q + vec2(0.0, e.y)) - sig(q - vec2(0.0, e.y))) / (2.0 * e.y));
    vec4 spring = texture(physVTex, q);
    return vec3(g, (sig(q) - (0.75 * spring.b + 0.25 * spring.a)) / dt);
}

// Body velocity and soft mask at q.
vec3 neighbour(vec2 q)
{
    return vec3(texture(physTex, q).rg, texture(fieldTex, q).g);
}
#else
vec3 flowTerms(vec2 q, vec2 e)
{
    vec2 cells = 1.0 / e;
    return texture(termsTex, (q * cells + termsMargin) / (cells + 2.0 * termsMargin)).xyz;
}

vec3 neighbour(vec2 q)
{
    return texture(nbrTex, q).rgb;
}
#endif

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
            vec3 terms = flowTerms(q, e);
            vec2 g = terms.xy;
            float t = terms.z;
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
        vec3 n = neighbour(q);
        float m = 0.3 + n.b;
        nbrSum += m * n.rg;
        nbrWeight += m;
    }
    vec2 nbr = nbrSum / nbrWeight;

    float inside = smoothstep(0.3, 0.7, F.g);
    float keep = exp(-dt * mix(4.0, 1.5, inside));
    vec2 vel = mix(mix(nbr, Pp.rg, 0.35) * keep, vn, 0.6 * wv) * warm;
    vec2 acc = clamp((vel - Pp.rg) / dt, -6.0, 6.0);
    vec2 sv = Vp.rg + (-kStiffness * Pp.ba - kDamping * Vp.rg - 3.0 * inertia * acc) * dt;
    vec2 D = clamp(Pp.ba + sv * dt, -0.08, 0.08);
    springOut = vec4(sv * warm, F.g, F.a);
    physOut = vec4(vel, D * warm);
}
