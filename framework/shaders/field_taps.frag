#version 410 core
// Channels of a field as single-channel floats, for the passes that take
// many filtered reads of one channel: a half converts to a float without
// loss, so a filtered read of the copy gives exactly what a read of that
// channel of the field gives, and a one-channel float read costs a fraction
// of a four-channel half one. Output k holds channel `tapChannelk`.
layout(location = 0) out float tap0;
layout(location = 1) out float tap1;
uniform sampler2D src;
uniform int tapChannel0;
uniform int tapChannel1;

void main()
{
    vec4 t = texelFetch(src, ivec2(gl_FragCoord.xy), 0);
    tap0 = t[tapChannel0];
    tap1 = t[tapChannel1];
}
