#version 410 core
// The spring displacement alone, in a two-channel half target: the values
// of the physics field exactly, in half the channels, for the nine taps the
// main program reads on small outputs (a two-channel half read costs less
// there than a float one, and than two one-channel reads).
out vec4 fragColor;
uniform sampler2D physTex;

void main()
{
    fragColor = vec4(texelFetch(physTex, ivec2(gl_FragCoord.xy), 0).ba, 0.0, 0.0);
}
