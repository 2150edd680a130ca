#version 410 core
// One texel per block of FX_REACH_BLOCK x FX_REACH_BLOCK texels of a
// picture (the host's input, or the stabiliser's output the main pass
// reads), `pictureTexels` in the lower left of its texture: 1 where some
// texel of the block has an alpha that is not zero (a NaN counts), else 0.
// A read of texels past the picture's last row or column reads its last
// ones (as texelFetch(min(c, picture - 1)) would), never the texture's
// margin beyond it: each gather takes the 2x2 texels from a corner kept
// inside the picture; across a picture one texel wide or high, the gather
// is taken at its first texel's lower edge, where both of its texels are
// that one (the texture clamps to its edge). With
// FX_STABILISED the picture is the stabiliser's output, which is zero
// wherever the input it was drawn from (blocks `blockSource`) and its
// previous output (blocks `blockSource1`) are: a block both leave at zero
// is 0 unread.
#include "SharedNumbers.h"
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform ivec2 pictureTexels;
#ifdef FX_STABILISED
uniform sampler2D blockSource;
uniform sampler2D blockSource1;
#endif

void main()
{
#ifdef FX_STABILISED
    ivec2 block = ivec2(gl_FragCoord.xy);
    if (texelFetch(blockSource, block, 0).r < 0.5 && texelFetch(blockSource1, block, 0).r < 0.5) {
        fragColor = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
#endif
    vec2 texel = 1.0 / vec2(textureSize(inputTexture, 0));
    ivec2 lastCorner = max(pictureTexels - 2, ivec2(0));
    vec2 across = vec2(greaterThanEqual(pictureTexels, ivec2(2)));
    ivec2 origin = ivec2(gl_FragCoord.xy) * FX_REACH_BLOCK;
    float live = 0.0;
    for (int y = 0; y < FX_REACH_BLOCK; y += 2) {
        for (int x = 0; x < FX_REACH_BLOCK; x += 2) {
            vec2 corner = vec2(min(origin + ivec2(x, y), lastCorner)) + across;
            vec4 a = textureGather(inputTexture, corner * texel, 3);
            if (!all(equal(a, vec4(0.0)))) live = 1.0;
        }
    }
    fragColor = vec4(live, 0.0, 0.0, 1.0);
}
