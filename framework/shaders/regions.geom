#version 410 core
// The region stage of a pass drawn by regions: draws each triangle of the
// full-screen quad, unchanged, once into every region of this batch whose
// flag is `regionWant`. Region regionBase + r goes to viewport r, whose
// scissor box is that region; its flag is the texel of `regionFlags` for
// the region, in the channel `regionChannel` picks. The rasteriser sees
// the very triangle of a plain draw, so every pixel gets the same
// interpolated coordinate. The coordinate goes out as `i_uv` (the main
// program), or under the name FX_REGION_OUT defines.
layout(triangles) in;
layout(triangle_strip, max_vertices = 48) out;
#ifndef FX_REGION_OUT
#define FX_REGION_OUT i_uv
#endif
in vec2 regionUV[];
out vec2 FX_REGION_OUT;
uniform sampler2D regionFlags;
uniform vec4 regionChannel;
uniform int regionBase;
uniform float regionWant;

void main()
{
    int across = textureSize(regionFlags, 0).x;
    for (int r = 0; r < 16; ++r) {
        int k = regionBase + r;
        float flag = dot(texelFetch(regionFlags, ivec2(k % across, k / across), 0), regionChannel);
        if ((flag > 0.5) != (regionWant > 0.5)) continue;
        for (int v = 0; v < 3; ++v) {
            gl_ViewportIndex = r;
            gl_Position = gl_in[v].gl_Position;
            FX_REGION_OUT = regionUV[v];
            EmitVertex();
        }
        EndPrimitive();
    }
}
