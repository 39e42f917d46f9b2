
// ---- Ruins: twin of ruinClear in world/ruins.cpp over the uploaded sites uRuins, each
// (local x, local z, R, 0). ----

// 1 on a listed ruin's floor (within 0.85 R), 0 beyond 1.2 R of all of them.
float ruinClear(vec2 p)
{
    float clear = 0.0;
    for (int i = 0; i < uRuinCount; i++) {
        vec4 r = uRuins[i];
        clear = max(clear, 1.0 - smoothstep(0.85 * r.z, 1.2 * r.z, distance(p, r.xy)));
    }
    return clear;
}
