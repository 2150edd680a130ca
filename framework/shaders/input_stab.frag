#version 410 core
// Smooths the input's alpha over time; colour stays this frame's wherever
// this frame has alpha enough to carry it. The target is the input's
// picture (the lower left of its texture, without the margin beyond) and
// each texel reads its own input texel, unless FX_RESAMPLE is defined:
// then the target is smaller (a reduced render scale) and the picture is
// read filtered, never past its edge. With FX_MATTE the picture is keyed
// by the person matte first (premultiplied colour and alpha times it).
in vec2 uv;
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform sampler2D prevTex;
uniform float amin;
uniform float warm;
#ifdef FX_RESAMPLE
uniform vec2 maxUV;
#include "picture_read.glsl"
#endif
#ifdef FX_MATTE
uniform sampler2D matte;
uniform vec4 matteMap;
#endif

void main()
{
    ivec2 c = ivec2(gl_FragCoord.xy);
#ifdef FX_RESAMPLE
    vec4 cur = picture(uv);
#else
    // A host whose texture is smaller than its record says reads its last texel.
    vec4 cur = texelFetch(inputTexture, min(c, textureSize(inputTexture, 0) - 1), 0);
#endif
#ifdef FX_MATTE
    cur *= texture(matte, uv * matteMap.xy + matteMap.zw).r;
#endif
    vec4 prev = texelFetch(prevTex, c, 0);
    float k = clamp(amin + smoothstep(0.1, 0.45, abs(cur.a - prev.a)), 0.0, 1.0);
    float sa = warm > 0.5 ? mix(prev.a, cur.a, k) : cur.a;
    vec3 colour = cur.a > 0.02 ? cur.rgb / cur.a : (prev.a > 1e-3 ? prev.rgb / prev.a : vec3(0.0));
    fragColor = vec4(colour * sa, sa);
}
