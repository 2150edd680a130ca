
// Entry of the main program: rides the body (generic inertia), runs the
// effect, lights it (studio 3D) and reveals it where the subject moves.
// A variant of the program leaves out what is switched off this frame; the
// runtime tests stay, so what it keeps draws exactly as the full program.
#include "../shaders/golden_taps.glsl"

void main()
{
    vec2 uv0 = i_uv / maxUV;
    fxUV = i_uv;
    fxUV0 = i_uv;
#if FX_GENERIC_INERTIA
    if (Inertia > 0.0) {
        vec2 Dm = vec2(0.0);
#if FX_INERTIA_ROUTE == 3
        if (fxInertiaPre > 0.5) {
#endif
#if FX_INERTIA_ROUTE != 1
            Dm = texture(inertiaField, clamp(uv0, 0.0, 1.0)).rg;
#endif
#if FX_INERTIA_ROUTE == 3
        } else {
#endif
#if FX_INERTIA_ROUTE != 2
            for (int k = 0; k < 9; ++k)
                Dm += fxGoldenTapWeight(k) *
                      texture(inertiaTapField, clamp(uv0 + fxGoldenTap(k, resolution.y / resolution.x), 0.0, 1.0)).rg;
            Dm /= 10.0;
#endif
#if FX_INERTIA_ROUTE == 3
        }
#endif
        float dl = length(Dm);
        if (dl > FX_INERTIA_LIMIT) Dm *= FX_INERTIA_LIMIT / dl;
        Dm *= smoothstep(FX_INERTIA_QUIET_EDGE, 0.005, dl);
        fxUV = i_uv - Dm * Inertia * maxUV;
    }
#endif
    fxMainKyr();
#if FX_MAKE_3D
    if (Studio_3D > 0.001)
        fragColor = make3DPM(fragColor, uv0, Studio_3D * 0.9, Studio_3D * 0.6, Studio_3D * 0.7);
#endif
#if FX_MOTION_REVEAL
    if (Motion_Mode > 0.5 && Motion > 0.001) {
        float mv = smoothstep(0.02, 0.5, texture(revealField, uv0).r);
        fragColor = mix(srcPM(uv0), fragColor, mix(1.0, mv, Motion));
    }
#endif
#if FX_BRAND
    // Brand overlay: drawn by effects built with the brand kit.
#endif
    // The lighting and the reveal work on the effect's guarded output and
    // may leave it (a saturation boost, a rim colour): guard it again.
    fragColor = safePM(fragColor);
}
