#version 410 core
// The spring displacement alone, as 32-bit floats: the values of the
// physics field exactly (a half converts without loss), in half the
// channels, for the nine taps the main program reads on small outputs.
out vec4 fragColor;
uniform sampler2D physTex;

void main()
{
    fragColor = vec4(texelFetch(physTex, ivec2(gl_FragCoord.xy), 0).ba, 0.0, 0.0);
}
