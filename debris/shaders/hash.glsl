// The debris hash: one pseudo-random value in 0..1 per 2-vector.
float h21(vec2 p)
{
    p = fract(p * vec2(123.34, 456.21));
    p += dot(p, p + 45.32);
    return fract(p.x * p.y);
}
