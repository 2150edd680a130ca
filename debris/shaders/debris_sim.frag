#version 410 core
// One step of the 96 debris pieces. Each run writes one of the four state
// textures (`stage`), texel i for piece i; all four runs of a frame read the
// same current state, so they compute the same pieces. A live piece flies
// with exact linear drag, bounces off the body, the floor and the frame's
// sides, and ages; a dead one may be born where the effect is solid at the
// moving outline of the body.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D fxTex;
uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D s3Tex;
uniform sampler2D physTex;
uniform sampler2D fieldTex;
uniform sampler2D motionTex;
uniform float useMotion;
uniform float dt;
uniform float amount;
uniform float inertia;
uniform float seed;
uniform float stage;
uniform float aspect;
uniform float mCollide;
uniform float mFloor;
uniform float mG;
uniform float mTau;
uniform float mInherit;
uniform float mPop;
uniform float mSpin;
uniform float mLife;
uniform float mSizeMin;
uniform float mSizeMax;
uniform float mSpawn;
uniform float mDrip;
uniform float mTurb;
uniform float mSizeBy;
uniform float mRest;
uniform float mFric;

#include "hash.glsl"

float h(float a, float b) { return h21(vec2(a, b)); }

// The wide outline of the mask field and its central-difference gradient.
float wideAt(vec2 p) { return texture(fieldTex, p).b; }
vec2 wideGradient(vec2 p)
{
    return vec2(wideAt(p + vec2(0.004, 0.0)) - wideAt(p - vec2(0.004, 0.0)),
                wideAt(p + vec2(0.0, 0.004)) - wideAt(p - vec2(0.0, 0.004)));
}

void main()
{
    int index = int(gl_FragCoord.x);
    float i = float(index);
    vec4 S0 = texelFetch(s0Tex, ivec2(index, 0), 0);
    vec4 S1 = texelFetch(s1Tex, ivec2(index, 0), 0);
    vec4 S2 = texelFetch(s2Tex, ivec2(index, 0), 0);
    vec4 S3 = texelFetch(s3Tex, ivec2(index, 0), 0);
    // A slot whose state is not finite (whatever put it there) is an empty
    // slot: it would otherwise never die, or poison what it touches.
    bvec4 bad = bvec4(any(isnan(S0)) || any(isinf(S0)), any(isnan(S1)) || any(isinf(S1)),
                      any(isnan(S2)) || any(isinf(S2)), any(isnan(S3)) || any(isinf(S3)));
    if (any(bad)) {
        S0 = vec4(0.0);
        S1 = vec4(0.0);
        S2 = vec4(0.0);
        S3 = vec4(0.0);
    }
    vec2 pos = S0.rg;
    vec2 vel = S0.ba;
    float life = S1.r;
    float grav = S1.g;
    float ang = S1.b;
    float spin = S1.a;
    float size = S2.r;
    float sd = S2.g;
    float spawned = 0.0;
    float lifeS = S2.a > 0.1 ? S2.a : 1.0;
    float z = S3.r;
    float vz = S3.g;
    float tilt = S3.b;
    float tspd = S3.a;
    float sMid = (mSizeMin + mSizeMax) * 0.5;

    if (life > 0.0) {
        // Bigger pieces are heavier for their area and fall clearly faster.
        float tau = mTau * clamp(size / max(sMid, 1e-4), 0.35, 2.8);
        float k = exp(-dt / tau);
        vec2 gv = vec2(0.0, -grav * tau);
        vec2 vOld = vel;
        vel = gv + (vOld - gv) * k;
        vel += vec2(h(i, seed) - 0.5, h(seed, i + 5.0) - 0.5) * mTurb * vec2(1.0 / aspect, 1.0) * sqrt(dt) * 4.0;
        pos += gv * dt + (vOld - gv) * tau * (1.0 - k);

        // The body, for pieces old enough to have left it and at its depth.
        if (mCollide > 0.0 && (1.0 - life) * mLife > 0.08 && abs(z) < 0.28) {
            vec4 F = texture(fieldTex, pos);
            if (F.r > 0.5) {
                vec2 gn = wideGradient(pos);
                vec2 gP = vec2(gn.x / aspect, gn.y);
                float gLength = length(gP);
                if (gLength > 1e-6) {
                    vec2 n = -gP / gLength;
                    vec2 vP = vec2(vel.x * aspect, vel.y);
                    vec2 bP = texture(physTex, pos).rg * 1.6;
                    bP.x *= aspect;
                    vec2 vr = vP - bP;
                    float vn = dot(vr, n);
                    if (vn < 0.0) {
                        vec2 vt = vr - vn * n;
                        float r = mRest * mCollide;
                        float fr = mFric * mCollide;
                        vr = -r * vn * n + vt * (1.0 - fr);
                        spin += (vt.x * n.y - vt.y * n.x) * 40.0 * fr;
                        tspd += abs(vn) * 6.0 * fr;
                        vel = vec2((bP + vr).x / aspect, (bP + vr).y);
                    }
                    pos += vec2(n.x / aspect, n.y) * (max((F.g - 0.5) * 0.03, 0.0) + 0.004) * mCollide;
                }
            }
        }

        // The floor line y = 0.03: bounce, settle, slide and lie down flat.
        if (mFloor > 0.5 && mCollide > 0.0 && grav > 0.05) {
            float fy = 0.03 + size * 0.5;
            if (pos.y < fy) {
                pos.y = fy;
                if (vel.y < 0.0) {
                    vel.y = -vel.y * mRest;
                    if (vel.y < 0.06) vel.y = 0.0;
                    vel.x *= 1.0 - 0.7 * mFric;
                    spin *= 0.4;
                    tspd *= 0.3;
                }
                vel.x *= exp(-dt * 6.0 * mFric);
                tilt = mix(tilt, 3.14159 * floor(tilt / 3.14159 + 0.5), 0.25);
            }
        }

        if (mCollide > 0.0) {
            if (pos.x < 0.0 && vel.x < 0.0) {
                pos.x = 0.0;
                vel.x = -vel.x * mRest;
            }
            if (pos.x > 1.0 && vel.x > 0.0) {
                pos.x = 1.0;
                vel.x = -vel.x * mRest;
            }
        }

        vz *= k;
        z = clamp(z + vz * dt, -1.1, 3.0);
        ang += spin * dt;
        spin *= exp(-dt / 1.5);
        tilt += tspd * dt;
        tspd *= exp(-dt / 2.0);
        life -= dt / (mLife * lifeS);
        if (pos.x < -0.2 || pos.x > 1.2 || pos.y < -0.2 || pos.y > 1.35) life = 0.0;
    } else if (h(i, seed) < min(amount * 0.6 * mSpawn, 0.95)) {
        for (int c = 0; c < 24; ++c) {
            float k = float(c);
            vec2 pc = vec2(h(1.37 * i + k, 1.1 * seed), h(2.8 * k + i, 1.7 * seed + 3.0));
            vec2 bv = texture(physTex, pc).rg * 1.6;
            float spd = length(vec2(bv.x * aspect, bv.y));
            float edge = 1.0 - abs(texture(fieldTex, pc).b - 0.5) * 2.0;
            float mot = useMotion > 0.5 ? texture(motionTex, pc).r : 1.0;
            // Pieces break off only where the effect is solid.
            if (edge < 0.35 || mot < 0.3 || texture(fxTex, pc).a < 0.6) continue;
            vec2 gn = wideGradient(pc);
            float gLength = length(gn);
            vec2 nout = gLength > 1e-5 ? -gn / gLength : vec2(0.0);
            bool drip = mDrip > 0.0 && nout.y < -0.55 && spd < 0.15;
            if (spd < 0.15 && !drip) continue;
            if (drip && h(i + 3.0, 2.3 * seed) > 0.25) continue;

            vec4 hh = vec4(h(i, seed + 7.0), h(i + 9.0, seed), h(seed, 3.0 * i), h(0.7 * seed, i + 11.0));
            float strong = smoothstep(0.15, 1.2, spd);
            vec2 inh = bv * mInherit * inertia;
            pos = pc;
            vel = drip ? vec2(0.0, -0.05)
                       : inh + nout * mPop * (0.6 + 0.8 * hh.z) * (0.5 + strong) * vec2(1.0 / aspect, 1.0) * inertia +
                             vec2(hh.x - 0.5, hh.y - 0.5) * vec2(0.14 / aspect, 0.14) * (0.5 + strong);
            z = 0.0;
            vz = drip ? 0.0 : (hh.w - 0.5) * 2.0 * (1.8 * mPop + 0.15) * (0.4 + strong) * inertia;
            life = 1.0;
            grav = (mG >= 0.0 && mG < 0.5) ? 0.02 + 0.12 * hh.x : mG * (0.8 + 0.4 * hh.x);
            ang = 0.0;
            spin = (hh.y - 0.5) * 2.0 * mSpin * (0.5 + strong);
            tilt = 0.0;
            tspd = (hh.z - 0.5) * 2.0 * (1.2 * mSpin + 0.4) * (0.4 + strong);
            // Many small bits and a few big chunks.
            float target = mSizeBy >= 0.0 ? mSizeMax : mSizeMin;
            size = mix(sMid, target, strong * abs(mSizeBy)) * (0.65 + 0.7 * hh.z);
            size *= exp((hh.w - 0.5) * 1.9);
            size = clamp(size, 0.4 * mSizeMin, 2.0 * mSizeMax);
            // Light pieces are flung harder, heavy ones lag behind the limb.
            float massK = clamp(size / max(sMid, 1e-4), 0.4, 2.5);
            if (!drip) vel = (vel - inh) / sqrt(massK) + inh * (0.7 + 0.6 * fract(5.3 * hh.y));
            lifeS = 0.6 + 0.8 * fract(7.31 * hh.x + hh.w);
            sd = 97.0 * hh.x;
            spawned = 1.0;
            break;
        }
    }

    if (stage < 0.5)
        fragColor = vec4(pos, vel);
    else if (stage < 1.5)
        fragColor = vec4(max(life, 0.0), grav, ang, spin);
    else if (stage < 2.5)
        fragColor = vec4(size, sd, spawned, lifeS);
    else
        fragColor = vec4(z, vz, tilt, tspd);
}
