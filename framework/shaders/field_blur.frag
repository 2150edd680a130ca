#version 410 core
// Separable blur of the mask along `dir`: the blur across reads the mask
// and writes g (9 taps, sigma 2) and b (15 taps every 3 texels, sigma 12);
// the blur down reads those and writes their blur. The taps read
// single-channel copies (`softSrc`, `wideSrc`) of the channels they blur;
// r and a pass through from `src`.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D src;
uniform sampler2D softSrc;
uniform sampler2D wideSrc;
uniform vec2 dir;

void main()
{
    vec4 t = texture(src, uv);
    float softSum = 0.0;
    float softWeight = 0.0;
    for (int i = -4; i <= 4; ++i) {
        float w = exp(-float(i * i) / 8.0);
        softSum += w * texture(softSrc, uv + dir * float(i)).r;
        softWeight += w;
    }
    float wideSum = 0.0;
    float wideWeight = 0.0;
    for (int i = -7; i <= 7; ++i) {
        float w = exp(-float(i * i) / 32.0);
        wideSum += w * texture(wideSrc, uv + dir * float(3 * i)).r;
        wideWeight += w;
    }
    fragColor = vec4(t.r, softSum / softWeight, wideSum / wideWeight, t.a);
}
