// `picture(p)`: the input at p (0..1, clamped, times maxUV). Reads stay half
// a texel inside the picture, so linear filtering never blends in the
// host's margin beyond it. Needs `inputTexture` and `maxUV`.
vec4 picture(vec2 p)
{
    vec2 q = clamp(p, 0.0, 1.0) * maxUV;
    return texture(inputTexture, min(q, maxUV - 0.5 / vec2(textureSize(inputTexture, 0))));
}
