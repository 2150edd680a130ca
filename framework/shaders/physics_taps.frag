#version 410 core
// What the physics step's neighbour taps read, as 32-bit floats in one
// texture: body velocity (rg, of the physics field) and the soft mask (b,
// g of the mask field). A half converts to a float without loss, so a
// filtered read gives exactly what filtered reads of the two fields give,
// for less than one of them costs.
out vec4 fragColor;
uniform sampler2D fieldTex;
uniform sampler2D physTex;

void main()
{
    ivec2 c = ivec2(gl_FragCoord.xy);
    fragColor = vec4(texelFetch(physTex, c, 0).rg, texelFetch(fieldTex, c, 0).g, 0.0);
}
