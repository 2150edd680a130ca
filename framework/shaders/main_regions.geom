#version 410 core
// Draws each triangle of the full-screen quad, unchanged, once into every
// region of this batch whose inertia flag is `regionWant`: region
// regionBase + r goes to viewport r, whose scissor box is that region. The
// rasteriser sees the very triangle of a plain draw, so every pixel gets
// the same interpolated coordinate.
layout(triangles) in;
layout(triangle_strip, max_vertices = 48) out;
in vec2 regionUV[];
out vec2 i_uv;
uniform sampler2D inertiaRegions;
uniform int regionBase;
uniform float regionWant;

void main()
{
    int across = textureSize(inertiaRegions, 0).x;
    for (int r = 0; r < 16; ++r) {
        int k = regionBase + r;
        float flag = texelFetch(inertiaRegions, ivec2(k % across, k / across), 0).r;
        if ((flag > 0.5) != (regionWant > 0.5)) continue;
        for (int v = 0; v < 3; ++v) {
            gl_ViewportIndex = r;
            gl_Position = gl_in[v].gl_Position;
            i_uv = regionUV[v];
            EmitVertex();
        }
        EndPrimitive();
    }
}
