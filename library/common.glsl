
// KyrFX common
uniform vec2 maxUV;
uniform sampler2D maskField;
uniform vec2 fieldTexel;
uniform float beatClock;
uniform sampler2D motionField;
uniform sampler2D physField;
uniform sampler2D stateTex;
uniform vec2 stateTexel;
uniform float stateDt;
uniform int stateIter;
uniform sampler2D echoTex0;
uniform sampler2D echoTex1;
uniform sampler2D echoTex2;
uniform sampler2D echoTex3;
uniform vec4 echoAge;
uniform int echoCount;
uniform sampler2D preTex;
uniform vec2 preTexel;

vec4 field(vec2 p) { return texture(maskField, clamp(p, 0.0, 1.0)); }
vec4 motionAt(vec2 p) { return texture(motionField, clamp(p, 0.0, 1.0)); }
vec2 bodyVel(vec2 p) { return texture(physField, clamp(p, 0.0, 1.0)).rg; }
vec2 inertiaD(vec2 p) { return texture(physField, clamp(p, 0.0, 1.0)).ba; }
vec4 stateAt(vec2 p) { return texture(stateTex, clamp(p, 0.0, 1.0)); }

// The texel under p, unfiltered; the index is clamped into the texture.
vec4 fxCell(sampler2D tex, vec2 p)
{
    ivec2 size = textureSize(tex, 0);
    ivec2 c = ivec2(clamp(p, 0.0, 1.0) * vec2(size));
    return texelFetch(tex, clamp(c, ivec2(0), max(size - 1, ivec2(0))), 0);
}
vec4 stateCell(vec2 p) { return fxCell(stateTex, p); }
vec4 preAt(vec2 p) { return texture(preTex, clamp(p, 0.0, 1.0)); }
vec4 preCell(vec2 p) { return fxCell(preTex, p); }

// Past frame i, newest first; every index from 3 on (and below 0) is the oldest.
vec4 echoAt(int i, vec2 p)
{
    vec2 q = clamp(p, 0.0, 1.0);
    if (i == 0) return texture(echoTex0, q);
    if (i == 1) return texture(echoTex1, q);
    if (i == 2) return texture(echoTex2, q);
    return texture(echoTex3, q);
}

#define PI 3.14159265359
#define TAU 6.28318530718

#define ASPECT (resolution.x / max(resolution.y, 1.0))
#define PX (1.0 / max(resolution.y, 1.0))
vec2 toP(vec2 uv) { return vec2(uv.x * ASPECT, uv.y); }
vec2 toUV(vec2 P) { return vec2(P.x / ASPECT, P.y); }

mat2 rot2(float a)
{
    float c = cos(a);
    float s = sin(a);
    return mat2(c, s, -s, c);
}

float hash11(float p)
{
    p = fract(p * 0.1031);
    p *= p + 33.33;
    p *= p + p;
    return fract(p);
}
float hash21(vec2 p)
{
    vec3 q = fract(p.xyx * 0.1031);
    q += dot(q, q.yzx + 33.33);
    return fract((q.x + q.y) * q.z);
}
vec2 hash22(vec2 p)
{
    vec3 q = fract(p.xyx * vec3(0.1031, 0.1030, 0.0973));
    q += dot(q, q.yzx + 33.33);
    return fract((q.xx + q.yz) * q.zy);
}
vec3 hash32(vec2 p)
{
    vec3 q = fract(p.xyx * vec3(0.1031, 0.1030, 0.0973));
    q += dot(q, q.yxz + 33.33);
    return fract((q.xxy + q.yzz) * q.zyx);
}

float vnoise(vec2 p)
{
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    float a = hash21(i);
    float b = hash21(i + vec2(1.0, 0.0));
    float c = hash21(i + vec2(0.0, 1.0));
    float d = hash21(i + vec2(1.0, 1.0));
    return mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}

vec3 fxMod289(vec3 x) { return x - floor(x * (1.0 / 289.0)) * 289.0; }
vec4 fxMod289(vec4 x) { return x - floor(x * (1.0 / 289.0)) * 289.0; }
vec4 fxPermute(vec4 x) { return fxMod289(((x * 34.0) + 1.0) * x); }
vec4 fxTaylorInvSqrt(vec4 r) { return 1.79284291400159 - 0.85373472095314 * r; }

float snoise(vec3 v)
{
    const vec2 C = vec2(1.0 / 6.0, 1.0 / 3.0);
    const vec4 D = vec4(0.0, 0.5, 1.0, 2.0);
    vec3 i = floor(v + dot(v, C.yyy));
    vec3 x0 = v - i + dot(i, C.xxx);
    vec3 g = step(x0.yzx, x0.xyz);
    vec3 l = 1.0 - g;
    vec3 i1 = min(g.xyz, l.zxy);
    vec3 i2 = max(g.xyz, l.zxy);
    vec3 x1 = x0 - i1 + C.xxx;
    vec3 x2 = x0 - i2 + C.yyy;
    vec3 x3 = x0 - D.yyy;
    i = fxMod289(i);
    vec4 p = fxPermute(fxPermute(fxPermute(i.z + vec4(0.0, i1.z, i2.z, 1.0)) + i.y + vec4(0.0, i1.y, i2.y, 1.0)) +
                       i.x + vec4(0.0, i1.x, i2.x, 1.0));
    float n_ = 0.142857142857;
    vec3 ns = n_ * D.wyz - D.xzx;
    vec4 j = p - 49.0 * floor(p / 49.0);
    vec4 x_ = floor(j * ns.z);
    vec4 y_ = floor(j - 7.0 * x_);
    vec4 x = x_ * ns.x + ns.yyyy;
    vec4 y = y_ * ns.x + ns.yyyy;
    vec4 h = 1.0 - abs(x) - abs(y);
    vec4 b0 = vec4(x.xy, y.xy);
    vec4 b1 = vec4(x.zw, y.zw);
    vec4 s0 = floor(b0) * 2.0 + 1.0;
    vec4 s1 = floor(b1) * 2.0 + 1.0;
    vec4 sh = -step(h, vec4(0.0));
    vec4 a0 = b0.xzyw + s0.xzyw * sh.xxyy;
    vec4 a1 = b1.xzyw + s1.xzyw * sh.zzww;
    vec3 p0 = vec3(a0.xy, h.x);
    vec3 p1 = vec3(a0.zw, h.y);
    vec3 p2 = vec3(a1.xy, h.z);
    vec3 p3 = vec3(a1.zw, h.w);
    vec4 norm = fxTaylorInvSqrt(vec4(dot(p0, p0), dot(p1, p1), dot(p2, p2), dot(p3, p3)));
    p0 *= norm.x;
    p1 *= norm.y;
    p2 *= norm.z;
    p3 *= norm.w;
    vec4 m = max(0.6 - vec4(dot(x0, x0), dot(x1, x1), dot(x2, x2), dot(x3, x3)), 0.0);
    m = m * m;
    return 42.0 * dot(m * m, vec4(dot(p0, x0), dot(p1, x1), dot(p2, x2), dot(p3, x3)));
}

float fbm2(vec2 p)
{
    float s = 0.0;
    float a = 0.5;
    for (int i = 0; i < 5; ++i) {
        s += a * vnoise(p);
        p = rot2(0.5) * p * 2.03 + 11.7;
        a *= 0.5;
    }
    return s / 0.96875;
}

float fbm3(vec3 p)
{
    float s = 0.0;
    float a = 0.5;
    for (int i = 0; i < 4; ++i) {
        s += a * snoise(p);
        p = p * 2.02 + vec3(5.1, 1.7, 9.3);
        a *= 0.5;
    }
    return 0.5 + 0.5 * s / 0.9375;
}

float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

vec3 fxUnpremultiply(vec4 c) { return c.a > 1e-4 ? c.rgb / c.a : vec3(0.0); }
// Reads stay half a texel inside the picture: linear filtering at its
// edge never blends in the host's margin beyond it.
vec4 srcPM(vec2 p)
{
    vec2 q = clamp(p, 0.0, 1.0) * maxUV;
    return texture(inputTexture, min(q, maxUV - 0.5 / vec2(textureSize(inputTexture, 0))));
}
vec3 srcRGB(vec2 p) { return fxUnpremultiply(srcPM(p)); }

// The subject at full resolution, by the same rule as the mask field:
// from the input read at p (maskOf takes that read, for a caller that
// needs it too).
float maskOf(vec4 s)
{
    if (Scope < 0.5) return 1.0;
    int m = int(floor(Mask_Source + 0.5));
    if (m == 1)
        return smoothstep(Luma_Key - 0.04, Luma_Key + 0.04, luma(fxUnpremultiply(s))) * (s.a >= 1e-4 ? 1.0 : 0.0);
    return s.a;
}
float maskAt(vec2 p) { return maskOf(srcPM(p)); }

// Height gradients of the field around uv (studio 3D): body from the blurs,
// luma relief inside the subject, the crisp mask edge.
void fxHeightGradients(vec2 uv, out vec4 F, out vec2 gB, out vec2 gL, out vec2 gM)
{
    vec2 e = fieldTexel * 2.0;
    F = field(uv);
    vec4 fx1 = field(uv + vec2(e.x, 0.0));
    vec4 fx0 = field(uv - vec2(e.x, 0.0));
    vec4 fy1 = field(uv + vec2(0.0, e.y));
    vec4 fy0 = field(uv - vec2(0.0, e.y));
    gB = vec2(0.65 * fx1.b + 0.35 * fx1.g - 0.65 * fx0.b - 0.35 * fx0.g,
              0.65 * fy1.b + 0.35 * fy1.g - 0.65 * fy0.b - 0.35 * fy0.g);
    gL = vec2(fx1.a - fx0.a, fy1.a - fy0.a) * (F.r < 0.2 ? 0.0 : 1.0);
    gM = vec2(fx1.r - fx0.r, fy1.r - fy0.r);
}

// Light volume on a straight colour; a flat, fully covered field keeps it.
// A main-program variant for frames whose every amount is off leaves the
// light out (FX_VOLUME_LIGHT 0); the test above would skip it anyway.
vec3 vol3D(vec3 col, vec2 uv, float amt)
{
    if (amt <= 0.001) return col;
#if defined(FX_VOLUME_LIGHT) && !FX_VOLUME_LIGHT
    return col;
#else
    vec4 F;
    vec2 gB, gL, gM;
    fxHeightGradients(uv, F, gB, gL, gM);
    vec3 N = normalize(vec3(-(7.0 * gB + 1.2 * gM + 1.8 * gL), 1.0));
    vec3 Ld = normalize(vec3(-0.45, 0.55, 0.7));
    vec3 H = normalize(Ld + vec3(0.0, 0.0, 1.0));
    float flatD = 0.3 + Ld.z;
    float flatS = pow(H.z, 40.0);
    float dif = (0.3 + clamp(dot(N, Ld), 0.0, 1.0)) / flatD;
    float rim = pow(1.0 - clamp(N.z, 0.0, 1.0), 1.6);
    float spc = max(pow(clamp(dot(N, H), 0.0, 1.0), 40.0) - flatS, 0.0);
    float ao = (1.0 - F.b < 0.02) ? 1.0 : smoothstep(0.0, 0.6, F.b) * 0.45 + 0.55;
    vec3 lit = col * dif * ao + (col * 0.6 + 0.4) * rim * 0.7 + spc * 0.55;
    return mix(col, lit, amt * smoothstep(0.02, 0.25, F.r + 0.5 * F.g));
#endif
}
vec4 vol3DPM(vec4 c, vec2 uv, float amt) { return vec4(vol3D(fxUnpremultiply(c), uv, amt) * c.a, c.a); }

// Gradient of one field channel in uv units; for the mask channels it
// points into the subject.
vec2 fieldGrad(vec2 p, int channel)
{
    int ch = clamp(channel, 0, 3);
    vec2 e = fieldTexel * 1.5;
    float xp = field(p + vec2(e.x, 0.0))[ch];
    float xm = field(p - vec2(e.x, 0.0))[ch];
    float yp = field(p + vec2(0.0, e.y))[ch];
    float ym = field(p - vec2(0.0, e.y))[ch];
    return vec2(xp - xm, yp - ym) / (2.0 * e);
}

vec3 grad4(float t, vec3 c0, vec3 c1, vec3 c2, vec3 c3)
{
    t = clamp(t, 0.0, 1.0) * 3.0;
    if (t < 1.0) return mix(c0, c1, t);
    if (t < 2.0) return mix(c1, c2, t - 1.0);
    return mix(c2, c3, t - 2.0);
}
vec3 hex(int c) { return vec3(float((c >> 16) & 255), float((c >> 8) & 255), float(c & 255)) / 255.0; }

vec4 outPM(vec3 c, float coverage)
{
    float k = clamp(coverage, 0.0, 1.0);
    return vec4(clamp(c, 0.0, 1.0) * k, k);
}
// Final guard: no NaN or infinity, nothing outside 0..1, no colour above alpha.
vec4 safePM(vec4 c)
{
    if (any(isnan(c)) || any(isinf(c))) return vec4(0.0);
    c = clamp(c, 0.0, 1.0);
    return vec4(min(c.rgb, vec3(c.a)), c.a);
}
vec4 over(vec4 top, vec4 under) { return top + under * (1.0 - top.a); }
// end common

vec2 bodyVelP(vec2 p)
{
    vec2 v = bodyVel(p) * 1.6;
    return vec2(v.x * ASPECT, v.y);
}
vec2 inertiaP(vec2 p)
{
    vec2 d = inertiaD(p);
    return vec2(d.x * ASPECT, d.y) * Inertia;
}

// A lit tube along a level line of the wide blur (the outline), wobbling.
vec4 rimTube3(vec2 uv, float w0, vec3 c0, vec3 c1, vec3 hi, float gloss, float inset, float lumpiness)
{
    if (w0 <= 0.001) return vec4(0.0);
    float hw = 0.05 + 0.14 * w0;
    float cb = 0.5 + 0.2 * inset;
    vec2 P = vec2(uv.x * ASPECT, uv.y);
    float nz = (fbm2(P * 7.0 + vec2(0.0, time * 0.1)) - 0.5) * lumpiness * 1.2;
    float b = field(uv).b;
    float w = 1.0 - abs(b - cb) / hw + nz;
    if (w <= 0.0) return vec4(0.0);
    vec2 e = fieldTexel * 1.5;
    float wx = abs(field(uv + vec2(e.x, 0.0)).b - cb) - abs(field(uv - vec2(e.x, 0.0)).b - cb);
    float wy = abs(field(uv + vec2(0.0, e.y)).b - cb) - abs(field(uv - vec2(0.0, e.y)).b - cb);
    float prof = sqrt(clamp(w, 0.0, 1.0));
    vec3 N = normalize(vec3(vec2(wx, wy) / hw * 5.0 / max(prof, 0.2) + vec2(nz) * 0.6, 1.0));
    vec3 Ld = normalize(vec3(-0.4, 0.6, 0.7));
    float df = max(dot(N, Ld), 0.0);
    float sp = pow(max(dot(reflect(-Ld, N), vec3(0.0, 0.0, 1.0)), 0.0), 20.0 + 60.0 * gloss);
    float fr = (1.0 - N.z) * (1.0 - N.z);
    vec3 colour = mix(c0, c1, df) * (0.45 + 0.7 * df) + hi * sp * (0.4 + gloss) + c1 * fr * 0.35;
    float al = smoothstep(0.0, 0.15, w);
    return vec4(colour * al, al);
}

// Studio treatment: key light swinging with the body, fill, rim, clear
// coat, filmic tone, tube edge and drop shadow.
vec4 make3DPM(vec4 fx, vec2 uv, float relief, float edge, float shadow)
{
    vec4 F;
    vec2 gB, gL, gM;
    fxHeightGradients(uv, F, gB, gL, gM);
    vec3 N = normalize(vec3(-(7.5 * gB + 2.2 * gL) * relief, 1.0));
    vec3 base = fxUnpremultiply(fx);
    float cm = max(base.r, max(base.g, base.b));
    vec3 hueC = cm > 1e-3 ? base / cm : vec3(1.0);
    vec2 bv = bodyVel(uv) * 1.6;
    vec3 Lk = normalize(vec3(-0.45 - 0.5 * bv.x, 0.62 - 0.5 * bv.y, 0.62));
    vec3 Lr = normalize(vec3(0.75, 0.25, -0.35));
    vec3 Lf = normalize(vec3(0.5, -0.3, 0.8));
    vec3 V = vec3(0.0, 0.0, 1.0);
    float dk = max(dot(N, Lk), 0.0);
    float df = max(dot(N, Lf), 0.0);
    float wrapR = clamp((dot(N, Lr) + 0.55) / 1.55, 0.0, 1.0);
    float fres = pow(1.0 - max(N.z, 0.0), 2.5);
    vec3 Hk = normalize(Lk + V);
    float nh = max(dot(N, Hk), 0.0);
    float coat = pow(nh, 110.0);
    float broad = pow(nh, 14.0);
    float ao = mix(0.55, 1.0, smoothstep(0.45, 0.92, F.b));
    vec3 lit = base * (vec3(1.0, 0.96, 0.9) * dk + vec3(0.75, 0.85, 1.0) * df * 0.28 + 0.4) * ao +
               vec3(1.0, 0.97, 0.92) * (0.95 * coat + 0.18 * broad) +
               mix(vec3(0.65, 0.8, 1.0), hueC, 0.65) * fres * wrapR * 0.9;
    lit = 1.0 - exp(-1.7 * lit);
    lit = mix(vec3(luma(lit)), lit, 1.18);
    vec4 body = vec4(mix(base, lit, clamp(1.1 * relief, 0.0, 1.0)) * fx.a, fx.a);

    vec2 g = fieldGrad(uv, 2);
    vec2 inw = length(g) > 1e-3 ? normalize(g) * 0.015 : vec2(0.0);
    vec4 s4 = srcPM(uv + inw);
    vec3 tint = fx.a > 0.25 ? base : (s4.a > 1e-3 ? s4.rgb / s4.a : vec3(0.6));
    vec4 rim = rimTube3(uv, edge, tint * 0.3, tint * 1.15 + 0.05, vec3(1.0), 0.9, 0.35, 0.55);
    vec4 res = over(rim, body);

    float sh = 0.55 * smoothstep(0.05, 0.55, field(uv + vec2(-0.02, 0.032)).b) +
               0.35 * smoothstep(0.3, 0.6, field(uv + vec2(-0.004, 0.006)).b);
    return over(res, vec4(0.0, 0.0, 0.0, clamp(sh * shadow, 0.0, 0.9) * (1.0 - res.a)));
}

// Lays a premultiplied overlay onto a straight colour and its alpha.
void hudOver(inout vec3 col, inout float al, vec4 h)
{
    float na = h.a + al * (1.0 - h.a);
    if (na > 1e-4) col = (h.rgb + col * al * (1.0 - h.a)) / na;
    al = na;
}
