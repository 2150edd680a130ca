
// KyrFX safe math
// Overloads exactly as the call rewrite needs them: calling a rewritten
// built-in with any other argument type fails to compile on purpose.
float fxPow(float b, float e) { return pow(max(b, 1e-30), e); }
vec2 fxPow(vec2 b, vec2 e) { return pow(max(b, vec2(1e-30)), e); }
vec3 fxPow(vec3 b, vec3 e) { return pow(max(b, vec3(1e-30)), e); }
vec4 fxPow(vec4 b, vec4 e) { return pow(max(b, vec4(1e-30)), e); }

float fxSqrt(float x) { return sqrt(max(x, 0.0)); }
vec2 fxSqrt(vec2 x) { return sqrt(max(x, vec2(0.0))); }
vec3 fxSqrt(vec3 x) { return sqrt(max(x, vec3(0.0))); }
vec4 fxSqrt(vec4 x) { return sqrt(max(x, vec4(0.0))); }

float fxLog(float x) { return log(max(x, 1e-30)); }
vec3 fxLog(vec3 x) { return log(max(x, vec3(1e-30))); }
float fxLog2(float x) { return log2(max(x, 1e-30)); }
vec3 fxLog2(vec3 x) { return log2(max(x, vec3(1e-30))); }

float fxAtan(float y, float x) { return (abs(x) < 1e-20 && abs(y) < 1e-20) ? 0.0 : atan(y, x); }
float fxAtan(float x) { return atan(x); }

vec2 fxNormalize(vec2 v) { float l = length(v); return l > 1e-20 ? v / l : vec2(0.0); }
vec3 fxNormalize(vec3 v) { float l = length(v); return l > 1e-20 ? v / l : vec3(0.0, 0.0, 1.0); }
vec4 fxNormalize(vec4 v) { float l = length(v); return l > 1e-20 ? v / l : vec4(0.0); }

float fxSmoothstep(float e0, float e1, float x)
{
    float d = e1 - e0;
    float t = abs(d) < 1e-20 ? step(e0, x) : clamp((x - e0) / d, 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}
vec2 fxSmoothstep(float e0, float e1, vec2 x) { return vec2(fxSmoothstep(e0, e1, x.x), fxSmoothstep(e0, e1, x.y)); }
vec3 fxSmoothstep(float e0, float e1, vec3 x) { return vec3(fxSmoothstep(e0, e1, x.xy), fxSmoothstep(e0, e1, x.z)); }
vec4 fxSmoothstep(float e0, float e1, vec4 x) { return vec4(fxSmoothstep(e0, e1, x.xyz), fxSmoothstep(e0, e1, x.w)); }
vec2 fxSmoothstep(vec2 e0, vec2 e1, vec2 x) { return vec2(fxSmoothstep(e0.x, e1.x, x.x), fxSmoothstep(e0.y, e1.y, x.y)); }
vec3 fxSmoothstep(vec3 e0, vec3 e1, vec3 x) { return vec3(fxSmoothstep(e0.xy, e1.xy, x.xy), fxSmoothstep(e0.z, e1.z, x.z)); }
vec4 fxSmoothstep(vec4 e0, vec4 e1, vec4 x) { return vec4(fxSmoothstep(e0.xyz, e1.xyz, x.xyz), fxSmoothstep(e0.w, e1.w, x.w)); }
