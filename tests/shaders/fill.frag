#version 410 core
// fill.frag: a test pass's own program; the whole target in one colour.
in vec2 uv;
out vec4 fragColor;
uniform vec4 fillColour;

void main() { fragColor = fillColour; }
