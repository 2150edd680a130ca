#version 410 core
// One texel per tile of the stabiliser's target (FX_STAB_TILE_BLOCKS x
// FX_STAB_TILE_BLOCKS blocks of reach_blocks.frag each): r 1 where some
// block of the tile holds an alpha in the host's input, in the newest
// stabilised frame or in the one before it (which the target to be drawn
// still holds), else 0. A tile all three leave at zero draws exactly zero
// over a zero it already holds, and is left as it is.
#include "SharedNumbers.h"
out vec4 fragColor;
uniform sampler2D blockSource;
uniform sampler2D blockSource1;
uniform sampler2D blockSource2;

void main()
{
    ivec2 last = textureSize(blockSource, 0) - 1;
    ivec2 origin = ivec2(gl_FragCoord.xy) * FX_STAB_TILE_BLOCKS;
    float live = 0.0;
    for (int y = 0; y < FX_STAB_TILE_BLOCKS; ++y) {
        for (int x = 0; x < FX_STAB_TILE_BLOCKS; ++x) {
            ivec2 c = min(origin + ivec2(x, y), last);
            live = max(live, max(texelFetch(blockSource, c, 0).r,
                                 max(texelFetch(blockSource1, c, 0).r, texelFetch(blockSource2, c, 0).r)));
        }
    }
    fragColor = vec4(live, 0.0, 0.0, 1.0);
}
