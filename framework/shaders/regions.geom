#version 410 core
// The region stage of a pass drawn by regions: draws each triangle of the
// full-screen quad, unchanged, once into every region of this batch that
// is wanted. Region regionBase + r goes to viewport r, whose scissor box is
// that region. The rasteriser sees the very triangle of a plain draw, so
// every pixel gets the same interpolated coordinate. The coordinate goes
// out as `i_uv` (the main program), or under the name FX_REGION_OUT
// defines.
//
// A region is wanted when its flag is `regionWant`: the flag is the texel
// of `regionFlags` for the region, in the channel `regionChannel` picks.
// With FX_REGION_CLASSES defined, `regionFlags` is unsigned, the flag is
// its texel's alpha (the region's class), and the region's index goes on
// to the fragment stage as `region`.
#include "../../gl/RegionBatch.h"
layout(triangles) in;
layout(triangle_strip, max_vertices = FX_REGION_BATCH_VERTICES) out;
#ifndef FX_REGION_OUT
#define FX_REGION_OUT i_uv
#endif
in vec2 regionUV[];
out vec2 FX_REGION_OUT;
uniform int regionBase;
uniform float regionWant;
#ifdef FX_REGION_CLASSES
uniform usampler2D regionFlags;
flat out int region;
bool wanted(ivec2 texel) { return float(texelFetch(regionFlags, texel, 0).a) == regionWant; }
#else
uniform sampler2D regionFlags;
uniform vec4 regionChannel;
bool wanted(ivec2 texel) { return (dot(texelFetch(regionFlags, texel, 0), regionChannel) > 0.5) == (regionWant > 0.5); }
#endif

void main()
{
    ivec2 flags = textureSize(regionFlags, 0);
    for (int r = 0; r < FX_REGION_BATCH; ++r) {
        int k = regionBase + r;
        // A last batch may run past the regions.
        if (k >= flags.x * flags.y || !wanted(ivec2(k % flags.x, k / flags.x))) continue;
        for (int v = 0; v < 3; ++v) {
            gl_ViewportIndex = r;
            gl_Position = gl_in[v].gl_Position;
            FX_REGION_OUT = regionUV[v];
#ifdef FX_REGION_CLASSES
            region = k;
#endif
            EmitVertex();
        }
        EndPrimitive();
    }
}
