#define FX_STATE 1
vec2 fxUV;
vec2 fxUV0;
uniform sampler2D revealField;
