#version 410 core
// The piece atlas, 12 x 8 cells of 32 x 32: a piece born this frame gets
// the effect's picture around its birth point (a square of side twice its
// size); every other cell is copied forward from the current atlas.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D fxTex;
uniform sampler2D prevAtlas;
uniform sampler2D s0Tex;
uniform sampler2D s2Tex;
uniform float aspect;

const vec2 kCells = vec2(12.0, 8.0);

void main()
{
    ivec2 t = min(ivec2(floor(uv * kCells)), ivec2(11, 7));
    int i = 12 * t.y + t.x;
    vec4 S2 = texelFetch(s2Tex, ivec2(i, 0), 0);
    if (S2.b < 0.5) {
        fragColor = texture(prevAtlas, uv);
        return;
    }
    vec2 loc = fract(uv * kCells) * 2.0 - 1.0;
    vec2 c0 = texelFetch(s0Tex, ivec2(i, 0), 0).rg;
    fragColor = texture(fxTex, c0 + loc * S2.r * vec2(1.0 / aspect, 1.0));
}
