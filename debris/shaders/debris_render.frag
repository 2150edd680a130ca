#version 410 core
// The frame's output with debris on: the effect resampled to the output
// size, and the 96 pieces in perspective, shaped and lit by the material,
// in two depth layers (behind the effect and in front of it), with glow and
// a soft floor shadow. The last line guarantees valid premultiplied output.
//
// The pixels are drawn in up to three parts, by class of their screen tile
// (DEBRIS_TILE_CLASS): binTex, written by debris_bin.frag, holds per tile
// of the output the set of pieces that can touch it by reach or by floor
// shadow, and the tile's class: 0 nothing touches it, 1 only floor
// shadows, 2 a piece can reach it. Class 0 draws the whole output, the
// effect alone; classes 1 and 2 then draw over their own tiles only (drawn
// by regions), with that tile's pieces in increasing order; their reach,
// support and shadow come from the piece table (debris_table.frag).
// DEBRIS_EVERY_PIECE draws every pixel over all 96 pieces, whatever the
// class, for any shape: the plain algorithm, the same picture at 96
// pieces' cost per pixel.
//
// Soft clouds (the cloud shape) cover much of the frame and change slowly
// across it: they are shaded at half resolution in each axis. With
// DEBRIS_LAYERS a tile pass writes what lies behind the effect and what
// lies in front of it, as two premultiplied layers, instead of the output;
// with DEBRIS_COMPOSITE a reached tile of the output puts the effect,
// read at full resolution, between the two layers read filtered, so that
// the body's edge stays as sharp as the effect draws it.
#if defined(DEBRIS_EVERY_PIECE) || !defined(DEBRIS_TILE_CLASS)
#undef DEBRIS_TILE_CLASS
#define DEBRIS_TILE_CLASS 2
#endif
in vec2 uv;
layout(location = 0) out vec4 fragColor;  // the output; with DEBRIS_LAYERS the layer behind the effect
#ifdef DEBRIS_LAYERS
layout(location = 1) out vec4 frontLayer;  // the layer in front of it
#endif
uniform sampler2D fxTex;
uniform sampler2D atlasTex;
uniform sampler2D cloudAtlasTex;  // the atlas with its mipmaps, for clouds
uniform float cloudAtlasLevel;    // the level clouds read
uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D s3Tex;
uniform usampler2D binTex;
#if DEBRIS_TILE_CLASS > 0 && !defined(DEBRIS_EVERY_PIECE)
flat in int region;  // the tile, from the region stage
#endif
uniform float ptime;
uniform float mTwinkle;
uniform float mAdditive;

#include "hash.glsl"
#ifndef DEBRIS_EVERY_PIECE
#define DEBRIS_READS_TABLE
#endif
#include "debris_footprint.glsl"

// Within the table's reach, widened for rounding: the table and this
// program may round the centre and the reach differently.
bool withinTableReach(vec4 R, vec2 P) { return length(P - R.xy) <= R.z * 1.0001 + 1e-6; }

const vec2 kCells = vec2(12.0, 8.0);
// From a piece towards the key light: left, up and towards the viewer.
const vec3 kKeyLight = vec3(-0.4472, 0.6202, 0.6202);

vec3 unpm(vec4 x, vec3 d) { return x.a > 1e-3 ? x.rgb / x.a : d; }
float satan(float y, float x) { return abs(x) + abs(y) < 1e-20 ? 0.0 : atan(y, x); }
float specular(vec3 n, float power) { return pow(max(reflect(-kKeyLight, n).z, 0.0), power); }

// Takes the lowest piece out of `set`; false when the set is empty. (Written
// out word by word: as a loop over the words it would be a loop inside
// each loop over the pieces.)
bool takeLowest(inout uint set[3], out int index)
{
    if (set[0] != 0u) {
        index = findLSB(set[0]);
        set[0] &= set[0] - 1u;
    } else if (set[1] != 0u) {
        index = 32 + findLSB(set[1]);
        set[1] &= set[1] - 1u;
    } else if (set[2] != 0u) {
        index = 64 + findLSB(set[2]);
        set[2] &= set[2] - 1u;
    } else {
        index = 0;
        return false;
    }
    return true;
}

// The effect between what lies behind it and what lies in front of it,
// clamped to valid premultiplied colour.
vec4 composite(vec4 f, vec4 behind, vec4 infront)
{
    vec4 res = f + behind * (1.0 - f.a);
    vec4 o = infront + res * (1.0 - infront.a);
    o.a = clamp(o.a, 0.0, 1.0);
    return vec4(clamp(o.rgb, vec3(0.0), vec3(o.a)), o.a);
}

#if defined(DEBRIS_COMPOSITE)
uniform sampler2D behindTex;
uniform sampler2D frontTex;

void main()
{
    fragColor = composite(texture(fxTex, uv), texture(behindTex, uv), texture(frontTex, uv));
}
#else
void main()
{
#if defined(DEBRIS_EVERY_PIECE)
    uint pieces[3] = uint[3](~0u, ~0u, ~0u);
#elif DEBRIS_TILE_CLASS > 0
    int across = textureSize(binTex, 0).x;
    uvec4 tile = texelFetch(binTex, ivec2(region % across, region / across), 0);
    uint pieces[3] = uint[3](tile.r, tile.g, tile.b);
#endif
    vec2 P = vec2(uv.x * aspect, uv.y);
    vec4 front = vec4(0.0);
    vec4 back = vec4(0.0);
    vec3 glowF = vec3(0.0);
    vec3 glowB = vec3(0.0);
    float floorShadow = 0.0;

#if DEBRIS_TILE_CLASS > 0
    // First the cheap part for every piece: its floor shadow and whether it
    // reaches this pixel at all. Only the pieces that do are shaded.
    uint reach[3] = uint[3](0u, 0u, 0u);
    int index;
    while (takeLowest(pieces, index)) {
#if defined(DEBRIS_EVERY_PIECE)
        vec4 S0 = texelFetch(s0Tex, ivec2(index, 0), 0);
        vec4 S1 = texelFetch(s1Tex, ivec2(index, 0), 0);
        vec4 S2 = texelFetch(s2Tex, ivec2(index, 0), 0);
        vec4 S3 = texelFetch(s3Tex, ivec2(index, 0), 0);
        Footprint fp = pieceFootprint(S0, S2, S3);
        if (uv.y < kShadowRows && castsShadow(S0, S1)) {
            vec2 sp = vec2(P.x - fp.cp.x, (P.y - kFloorLine) * 5.0);
            floorShadow = max(floorShadow, exp(-dot(sp, sp) / shadowSpread(fp.sz0)) * shadowHeight(S0) * 0.5);
        }
        // A piece without size has no footprint (and nothing to divide by).
        bool reaches = fp.sz0 > 0.0 && length(P - fp.cp) <= fp.ext;
#else
        // From the piece table: the same shadow, and a test that keeps every
        // piece the shading below can draw (its exact reach is tested there).
        if (uv.y < kShadowRows) {
            vec4 H = tableRow(index, kRowShadow);
            if (H.w > 0.5) floorShadow = max(floorShadow, tableShadow(H, P));
        }
#if DEBRIS_TILE_CLASS > 1
        vec4 R = tableRow(index, kRowReach);
        bool reaches = R.w > 0.5 && withinTableReach(R, P) && inOblong(tableOblong(index), P);
#else
        bool reaches = false;
#endif
#endif
        if (reaches) reach[index >> 5] |= 1u << uint(index & 31);
    }
#endif

#if DEBRIS_TILE_CLASS > 1
    bool shiny = mShape == 1 || mShape == 3 || mShape == 8;
    // Bounce light from the effect around the pixel, and from the floor
    // below it; the same for every piece.
    vec2 ex = vec2(0.05 / aspect, 0.0);
    vec2 ey = vec2(0.0, 0.05);
    vec4 envS = texture(fxTex, uv + ex) + texture(fxTex, uv - ex) + texture(fxTex, uv + ey) + texture(fxTex, uv - ey);
    vec3 env = unpm(envS / 4.0, vec3(0.0)) * min(envS.a / 4.0 + 0.15, 1.0);
    vec3 floorLight = unpm(texture(fxTex, vec2(uv.x, 0.04)), env) * 0.25;
    while (takeLowest(reach, index)) {
        float fi = float(index);
        vec4 S0 = texelFetch(s0Tex, ivec2(index, 0), 0);
        vec4 S2 = texelFetch(s2Tex, ivec2(index, 0), 0);
        vec4 S3 = texelFetch(s3Tex, ivec2(index, 0), 0);
        Footprint fp = pieceFootprint(S0, S2, S3);
        float persp = fp.persp;
        vec2 cp = fp.cp;
        vec2 vP = fp.vP;
        float spd = fp.spd;
        float sz0 = fp.sz0;
        vec2 dp0 = P - cp;
        vec4 S1 = texelFetch(s1Tex, ivec2(index, 0), 0);
        if (S1.r <= 0.0) continue;
#ifndef DEBRIS_EVERY_PIECE
        if (!(sz0 > 0.0 && length(dp0) <= fp.ext)) continue;
#endif

        float age = (1.0 - S1.r) * mLife;
        float ph = S2.g;
        float endB = 1.0 - smoothstep(0.0, 0.5, S1.r);
        float sz = sz0 * (1.0 + mExpand * (1.0 - S1.r)) * (1.0 + 0.35 * endB);

        vec2 dp = dp0 - vec2(mFlutA / max(mFlutW, 1e-3) * sin(mFlutW * age + ph), 0.0) * persp;
        // One frame of shutter stretches the footprint along the travel.
        float blurLen = spd * lastDt * 0.5 / max(sz, 1e-4);
        if (spd > 1e-4 && mShape != 3 && mShape != 6) {
            vec2 e = vP / spd;
            dp -= e * dot(dp, e) * (1.0 - 1.0 / (1.0 + blurLen));
        }
        if (mQuant > 0.5) {
            float q = max(sz, 0.004);
            dp = P - (floor(cp / q) + 0.5) * q;
        }

        float ang = S1.b;
        float tilt = S3.b;
        if (mFlutW > 0.0) {
            ang += 0.7 * sin(mFlutW * age + 1.3 * ph);
            tilt += 0.9 * sin(0.7 * mFlutW * age + ph);
        }
        float ct = cos(tilt);
        // Edge-on pieces are foreshortened; leaves glide mostly face-on.
        float fore = max(abs(ct), mShape == 2 ? 0.38 : 0.2);
        float ca = cos(ang);
        float sa = sin(ang);
        vec2 l = vec2(ca * dp.x + sa * dp.y, -sa * dp.x + ca * dp.y) / sz;
        vec2 lf = vec2(l.x / fore, l.y);
        vec3 n = normalize(vec3(ca * sin(tilt), sa * sin(tilt), ct));
        float dif = abs(dot(n, kKeyLight));
        float backside = ct < 0.0 ? 0.62 : 1.0;

        vec2 tile = vec2(mod(fi, 12.0), floor(fi / 12.0));
        vec2 tuv = clamp(0.5 * lf + 0.5, 0.02, 0.98);
        float thick = 0.0;
        float emissive = 0.0;
        float m = 0.0;
        vec4 pcol = vec4(0.0);
        float r = length(lf);

        if (mShape == 0) {
            // Irregular shard.
            float th = satan(lf.y, lf.x);
            float rr = 0.72 + 0.14 * sin(3.0 * th + ph) + 0.08 * sin(5.0 * th + 1.7 * ph);
            m = 1.0 - smoothstep(rr - 0.06, rr, r);
            thick = 0.35 * smoothstep(rr - 0.12 - 0.25 * (1.0 - fore), rr - 0.04, r);
            pcol = texture(atlasTex, (tile + tuv) / kCells);
        } else if (mShape == 1) {
            // Faceted polygon of three to five sides; a cut edge catches light.
            float nn = 3.0 + floor(3.0 * fract(0.37 * ph));
            float th = satan(lf.y, lf.x) + ph;
            float rp = cos(3.14159 / nn) / cos(mod(th, 6.28318 / nn) - 3.14159 / nn);
            float R = 0.82 * rp;
            m = 1.0 - smoothstep(R - 0.03, R, r);
            thick = smoothstep(R - 0.1 - 0.35 * (1.0 - fore), R - 0.02, r);
            pcol = texture(atlasTex, (tile + tuv) / kCells);
            pcol.rgb += 0.3 * thick * pcol.a;
        } else if (mShape == 2) {
            // Leaf with a midrib.
            float w = 0.42 * pow(max(1.0 - lf.y * lf.y, 0.0), 0.7);
            m = abs(lf.y) <= 1.0 ? 1.0 - smoothstep(w - 0.05, w, abs(lf.x)) : 0.0;
            thick = 0.25 * smoothstep(w - 0.1, w - 0.02, abs(lf.x));
            pcol = texture(atlasTex, (tile + tuv) / kCells);
            pcol.rgb *= 0.85 + 0.3 * smoothstep(-0.4, 0.4, lf.x);
            pcol.rgb += vec3(0.12, 0.14, 0.05) * exp(-90.0 * lf.x * lf.x) * pcol.a;
        } else if (mShape == 3) {
            // A little sphere stretched along its travel: a clear body with a
            // bright rim where it reflects the room.
            vec2 e = spd > 1e-4 ? vP / spd : vec2(0.0, -1.0);
            vec2 q = vec2(dot(dp, e), e.x * dp.y - e.y * dp.x) / sz;
            q.x /= 1.0 + 8.0 * mStretch * spd + blurLen;
            float lq = length(q);
            m = 1.0 - smoothstep(0.85, 1.0, lq);
            vec3 body = unpm(texture(atlasTex, (tile + 0.5) / kCells), vec3(0.6));
            vec3 nd = vec3(0.9 * q, sqrt(max(1.0 - 0.81 * lq * lq, 0.0)));
            float fr = pow(1.0 - nd.z, 3.0);
            vec3 col = mix(1.05 * body + 0.08, env + 0.6 * body + 0.25, fr);
            col += 1.6 * specular(nd, 50.0);
            pcol = vec4(col, 0.85 + 0.15 * fr);
            n = nd;
            dif = 1.0;
            backside = 1.0;
        } else if (mShape == 4) {
            // Small cloud of three soft lobes rolling around each other.
            float rot = age * (0.6 + 0.4 * fract(ph));
            vec2 o1 = 0.45 * vec2(cos(ph + rot), sin(ph + rot));
            vec2 o2 = 0.4 * vec2(cos(1.7 * ph - rot), sin(1.7 * ph - rot));
            m = 0.32 * (exp(-2.2 * dot(l, l)) + 0.7 * exp(-3.0 * dot(l - o1, l - o1)) +
                        0.6 * exp(-3.5 * dot(l - o2, l - o2)));
            // The picture's colour where it has alpha, fading to grey where it
            // thins out, and blurred to its coarsest level: a cloud has no
            // sharp detail (and keeps none when shaded at half resolution).
            vec4 a = textureLod(cloudAtlasTex, (tile + clamp(0.15 * l + 0.5, 0.02, 0.98)) / kCells, cloudAtlasLevel);
            pcol = vec4(mix(vec3(0.5), a.rgb / max(a.a, 1e-3), smoothstep(1e-3, 0.05, a.a)), 1.0);
            emissive = mAdditive;
        } else if (mShape == 5) {
            // Glow with a four-pointed star.
            float tw = 0.55 + 0.45 * sin(ptime * (14.0 + 10.0 * fract(ph)) + 5.0 * ph);
            m = (exp(-14.0 * dot(l, l)) + 0.5 * (exp(-22.0 * abs(l.x)) * exp(-1.5 * l.y * l.y) +
                                                 exp(-22.0 * abs(l.y)) * exp(-1.5 * l.x * l.x))) *
                mix(1.0, tw, mTwinkle);
            pcol = vec4(1.6 * mix(unpm(texture(atlasTex, (tile + 0.5) / kCells), vec3(1.0)), vec3(1.0), 0.35), 1.0);
            emissive = 1.0;
        } else if (mShape == 6) {
            // Streak, head forward, white to orange to red as it cools.
            vec2 e = spd > 1e-4 ? vP / spd : vec2(0.0, 1.0);
            vec2 q = vec2(dot(dp, e), e.x * dp.y - e.y * dp.x) / sz;
            float len = 1.0 + 14.0 * mStretch * spd + blurLen;
            float along = clamp(q.x / len, -1.0, 0.3);
            m = exp(-6.0 * q.y * q.y) * smoothstep(-1.0, -0.2, along) * (1.0 - smoothstep(0.0, 0.3, q.x / len)) *
                mix(1.0, 0.7 + 0.3 * sin(30.0 * ptime + 7.0 * ph), mTwinkle);
            float cool = smoothstep(0.0, 1.0, age / max(mLife, 1e-3));
            vec3 hot = 1.8 * mix(unpm(texture(atlasTex, (tile + 0.5) / kCells), vec3(1.0, 0.7, 0.3)), vec3(1.0, 0.95, 0.8), 0.4);
            pcol = vec4(mix(hot, vec3(1.0, 0.35, 0.08), 0.6 * cool), 1.0);
            emissive = 1.0;
        } else if (mShape == 7) {
            // Grain.
            m = 1.0 - smoothstep(0.7, 1.0, length(l));
            pcol = vec4(unpm(texture(atlasTex, (tile + 0.5) / kCells), vec3(0.7)) * (0.8 + 0.4 * h21(vec2(fi, 3.0))), 1.0);
        } else {
            // Blinking square with a bevel, off in 18 % of 1/15-second slots.
            if (h21(vec2(fi, floor(15.0 * ptime))) < 0.18) continue;
            vec2 lq = dp / sz;
            float edge = max(abs(lq.x), abs(lq.y));
            m = edge <= 0.7 ? 1.0 : 0.0;
            thick = edge >= 0.55 ? 0.4 : 0.0;
            pcol = texture(atlasTex, (tile + clamp(0.5 * lq + 0.5, 0.02, 0.98)) / kCells);
        }

        if (emissive < 0.5 && mShape != 3) {
            vec3 alb = unpm(pcol, vec3(0.5));
            float nearFloor = exp(-10.0 * max(S0.g - 0.03, 0.0));
            vec3 floorBounce = floorLight * nearFloor;
            vec3 col = alb * (0.34 + 0.8 * dif) * backside + 0.45 * env * alb + floorBounce * alb;
            col = mix(col, 0.55 * col, thick);
            if (shiny) col += 0.8 * specular(n, 40.0);
            pcol = vec4(min(col, vec3(1.0)) * pcol.a, pcol.a);
        }
        pcol.rgb *= 0.72 + 0.56 * fract(3.17 * ph);

        if (mShape == 4) {
            // A gas keeps its mass over a growing area.
            float grow = 1.0 + mExpand * (1.0 - S1.r);
            m /= grow * grow;
        }
        if (mShape == 5) m += 0.18 / (1.0 + 10.0 * dot(l, l));

        // Near the end of its life the edges melt into a blur while it fades.
        float blob = 0.85 * exp(-1.6 * dot(lf, lf));
        m = mix(m, min(m, blob) + 0.35 * blob, endB) * (1.0 - 0.85 * endB);

        // Near and far pieces are a touch out of focus; far ones dimmer.
        float dz = S3.r;
        m *= 1.0 - 0.35 * clamp(0.35 * abs(dz), 0.0, 0.6);
        if (dz > 0.0) pcol.rgb *= 1.0 - clamp(0.18 * dz, 0.0, 0.45);
        m *= smoothstep(0.0, 0.3, S1.r) / (1.0 + 0.3 * blurLen);
        if (m <= 0.001) continue;

        // Flying at the camera, a piece passes in front of the body.
        bool inFront = dz < -0.05;
        if (emissive > 0.0) {
            if (inFront)
                glowF += pcol.rgb * m * emissive;
            else
                glowB += pcol.rgb * m * emissive;
            pcol *= 1.0 - emissive;
        }
        pcol *= m;
        if (inFront)
            front = pcol + front * (1.0 - pcol.a);
        else
            back = pcol + back * (1.0 - pcol.a);
    }
#endif

    vec4 gB = vec4(glowB, clamp(max(glowB.r, max(glowB.g, glowB.b)), 0.0, 1.0));
    vec4 gF = vec4(glowF, clamp(max(glowF.r, max(glowF.g, glowF.b)), 0.0, 1.0));
    vec4 behind = back + gB * (1.0 - back.a);
    behind = behind + vec4(0.0, 0.0, 0.0, floorShadow) * (1.0 - behind.a);
    vec4 infront = front + gF * (1.0 - front.a);
#ifdef DEBRIS_LAYERS
    fragColor = behind;
    frontLayer = infront;
#else
    // The effect lies over everything behind it.
    fragColor = composite(texture(fxTex, uv), behind, infront);
#endif
}
#endif
