#version 410 core
// One texel per block of `blockSize` x `blockSize` texels of a field: 1
// where some channel of some texel of the block is not zero (a NaN counts),
// else 0. Blocks over the field's last row or column repeat its edge. With
// FX_THREE_SOURCES the block is live where any of three fields is.
out vec4 fragColor;
uniform sampler2D blockSource;
#ifdef FX_THREE_SOURCES
uniform sampler2D blockSource1;
uniform sampler2D blockSource2;
#endif
uniform int blockSize;

bool Zero(vec4 v) { return all(equal(v, vec4(0.0))); }

void main()
{
    ivec2 size = textureSize(blockSource, 0);
    ivec2 origin = ivec2(gl_FragCoord.xy) * blockSize;
    float live = 0.0;
    for (int y = 0; y < blockSize; ++y) {
        for (int x = 0; x < blockSize; ++x) {
            ivec2 c = min(origin + ivec2(x, y), size - 1);
            bool zero = Zero(texelFetch(blockSource, c, 0));
#ifdef FX_THREE_SOURCES
            zero = zero && Zero(texelFetch(blockSource1, c, 0)) && Zero(texelFetch(blockSource2, c, 0));
#endif
            if (!zero) live = 1.0;
        }
    }
    fragColor = vec4(live, 0.0, 0.0, 1.0);
}
