#version 410 core
// The row sums a mean reduces: texel (s, y) holds the sum over x of the
// read value's slice s in row y.
#include "read.glsl"
layout(location = 0) out vec4 fragColor;

void main()
{
    ivec2 f = ivec2(gl_FragCoord.xy);
    vec4 sum = vec4(0.0);
    for (int x = 0; x < READ_W; ++x) sum += readValue(ivec2(x, f.y), f.x);
    fragColor = sum;
}
