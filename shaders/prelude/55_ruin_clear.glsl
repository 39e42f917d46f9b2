
// ---- Ruin plazas: 1 on a listed ruin's floor, 0 beyond 1.2 R of all of them. ----
float ruinClear(vec2 p)
{
    float c = 0.0;
    for (int i = 0; i < uRuinCount; i++) {
        vec4 r = uRuins[i];
        c = max(c, 1.0 - smoothstep(0.85 * r.z, 1.2 * r.z, distance(p, r.xy)));
    }
    return c;
}
