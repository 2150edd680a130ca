
// KETA helpers. `uv` is the pixel's coordinate as the inertia moves it;
// `s4` (and a, s, L from it) the input the effect mixes back: below Mix 1
// read at the pixel's own coordinate, so that Mix 0 is the input unchanged
// whatever the inertia moves (at Mix 1 it weighs nothing, and is the read
// at the effect's coordinate that it always was).
#define SETUP vec2 uv = i_uv / maxUV; vec2 P = toP(uv); vec2 tx = 1.0 / resolution; vec4 s4 = srcPM(uv); if (Mix < 1.0) s4 = srcPM(fxUV0 / maxUV); float a = s4.a; vec3 s = a > 1e-4 ? s4.rgb / a : vec3(0.0); float L = luma(s);

vec3 S(vec2 p) { return srcRGB(p); }
float LU(vec2 p) { return luma(srcRGB(p)); }
float tick(float rate) { return floor(time * rate); }
float grain(float amount) { return (hash21(gl_FragCoord.xy + fract(time * 13.7) * 97.0) - 0.5) * amount; }

vec3 rgb2hsv(vec3 c)
{
    vec4 K = vec4(0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0);
    vec4 p = mix(vec4(c.bg, K.wz), vec4(c.gb, K.xy), step(c.b, c.g));
    vec4 q = mix(vec4(p.xyw, c.r), vec4(c.r, p.yzx), step(p.x, c.r));
    float d = q.x - min(q.w, q.y);
    return vec3(abs(q.z + (q.w - q.y) / (6.0 * d + 1e-10)), d / (q.x + 1e-10), q.x);
}
vec3 hsv2rgb(vec3 c)
{
    vec3 p = abs(fract(c.xxx + vec3(0.0, 2.0 / 3.0, 1.0 / 3.0)) * 6.0 - 3.0);
    return c.z * mix(vec3(1.0), clamp(p - 1.0, 0.0, 1.0), c.y);
}
vec3 hueRGB(float h, float s) { return hsv2rgb(vec3(fract(h), s, 1.0)); }
float contrastF(float v, float k) { return clamp((v - 0.5) * (1.0 + 2.0 * k) + 0.5, 0.0, 1.0); }

// Sobel edge strength of the input's luma, taps r pixels apart.
float edgeMag(vec2 uv, float r)
{
    vec2 o = r / resolution;
    float tl = LU(uv + vec2(-o.x, o.y));
    float tc = LU(uv + vec2(0.0, o.y));
    float tr = LU(uv + vec2(o.x, o.y));
    float ml = LU(uv + vec2(-o.x, 0.0));
    float mr = LU(uv + vec2(o.x, 0.0));
    float bl = LU(uv + vec2(-o.x, -o.y));
    float bc = LU(uv + vec2(0.0, -o.y));
    float br = LU(uv + vec2(o.x, -o.y));
    float gx = (tr + 2.0 * mr + br) - (tl + 2.0 * ml + bl);
    float gy = (tl + 2.0 * tc + tr) - (bl + 2.0 * bc + br);
    return length(vec2(gx, gy));
}

vec3 blurR(vec2 uv, float r)
{
    vec3 sum = 2.0 * S(uv);
    float weight = 2.0;
    for (int i = 0; i < 8; ++i) {
        float angle = float(i) * 0.785398 + 0.39;
        vec2 d = vec2(cos(angle), sin(angle)) / resolution;
        sum += S(uv + d * r) + 1.5 * S(uv + d * r * 0.5);
        weight += 2.5;
    }
    return sum / weight;
}

vec2 vor(vec2 q)
{
    vec2 c0 = floor(q);
    float d1 = 9.0;
    float d2 = 9.0;
    for (int oy = -1; oy <= 1; ++oy) {
        for (int ox = -1; ox <= 1; ++ox) {
            vec2 id = c0 + vec2(float(ox), float(oy));
            float d = length(q - id - hash22(id));
            if (d < d1) {
                d2 = d1;
                d1 = d;
            } else if (d < d2) {
                d2 = d;
            }
        }
    }
    return vec2(d1, d2);
}

// Final output: volume light, Mix with the input `o` (read at the pixel's
// own coordinate), premultiplied and guarded.
vec4 finish(vec3 colour, float alpha, vec2 uv, vec4 o)
{
    vec3 orig = o.a > 1e-4 ? o.rgb / o.a : vec3(0.0);
    vec3 lit = clamp(vol3D(clamp(colour, 0.0, 1.0), uv, Volume_3D), 0.0, 1.0);
    vec3 outColour = mix(orig, lit, Mix);
    float aa = mix(o.a, clamp(alpha, 0.0, 1.0), Mix);
    return safePM(vec4(outColour * aa, aa));
}

void main()
{
    SETUP
    float t = floor(time * Rate);
    float band = floor(uv.y * 45.0);
    vec3 h = hash32(vec2(band, t));
    float shift = h.x < Glitch * 0.35 ? (h.y - 0.5) * 0.05 : 0.0;
    vec2 q = uv + vec2(shift, 0.0);
    vec4 sq = srcPM(q);
    float m = maskOf(sq);

    float cx = floor(q.x * Columns);
    float colI = 0.45 + 0.55 * hash21(vec2(cx, t * 0.3));
    float lines = fract(q.x * Columns) >= 0.35 ? 1.0 : 0.0;

    float y = luma(fxUnpremultiply(sq));
    vec3 gold = mix(vec3(1.0, 0.72, 0.28), vec3(1.0, 0.95, 0.75), pow(y, 2.0));
    vec3 colour = gold * colI * lines * m * Gold * (0.6 + 0.8 * y);

    float mb = maskAt(vec2(uv.x + 0.012, uv.y)) * (1.0 - m);
    colour += vec3(0.304, 0.549, 0.990) * mb * Blue * lines;

    float edge = smoothstep(0.25, 0.5, edgeMag(q, 1.5)) * m;
    colour += vec3(1.0, 0.9, 0.6) * edge * 0.8;

    float alpha = clamp(m * lines * 0.95 + mb * Blue * lines + edge, 0.0, 1.0);
    fragColor = finish(colour, alpha, uv, s4);
}
