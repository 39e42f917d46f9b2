// Terrain vertex stage: one grid vertex of one patch instance. Edges that meet a coarser
// neighbour fold their extra vertices onto its ones; then every vertex slides towards the next
// coarser lattice as the spacing wanted at its place (from its distance to the camera) grows
// towards that lattice's; finally it is lifted to the ground height.
layout(location = 0) in vec2 aGrid;   // column, row
layout(location = 1) in vec4 aPatch;  // corner x, z, size, level
layout(location = 2) in vec4 aEdges;  // per edge (low x, high x, low z, high z): cells per step of its vertices
uniform float uGrid;                  // cells per side of this draw's grid
uniform vec2 uGridRule;               // spacing wanted per metre of distance, camera height above the ground

out vec3 vWorld;
#ifdef CHEAP
out vec3 vNormal;
out vec4 vAerial;
#endif

// The spacing wanted at p depends on p alone, so that vertices of neighbouring patches at the same
// place slide alike.
float wantedSpacing(vec2 p)
{
    vec2 d = p - uCamPos.xz;
    return uGridRule.x * sqrt(dot(d, d) + uGridRule.y * uGridRule.y);
}

void main()
{
    vec2 g = aGrid;
    float stepX = g.x == 0.0 ? aEdges.x : g.x == uGrid ? aEdges.y : 1.0;  // steps along z on an x edge
    float stepZ = g.y == 0.0 ? aEdges.z : g.y == uGrid ? aEdges.w : 1.0;
    g.y = floor(g.y / stepX) * stepX;
    g.x = floor(g.x / stepZ) * stepZ;
    float s = aPatch.z / uGrid;
    vec2 p = aPatch.xy + g * s;
    // Geomorphing: on the lattice of spacing s, odd vertices slide onto the lattice of 2 s while the
    // spacing wanted grows from s to 1.41 s; a square changes to the coarser grid only once that is
    // done (its grid is the power of two nearest to the spacing wanted at its nearest point).
    // The lattice is counted in local coordinates, which are aligned to it as patches are.
    float want = wantedSpacing(p);
    for (int i = 0; i < 8; i++) {
        float k = clamp((want / s - 1.0) * 2.41421356, 0.0, 1.0);
        if (k <= 0.0) break;
        vec2 gi = floor(p / s + 0.5);
        p -= fract(gi * 0.5) * 2.0 * s * k;
        s *= 2.0;
        want = wantedSpacing(p);
    }
    float oct = meshOct(p);
    float h = terrainH(p, oct);
    vWorld = vec3(p.x, h, p.y);
    gl_Position = uViewProj * vec4(vWorld, 1.0);
#ifdef CHEAP
    // The normal over half the spacing wanted here, finer than the mesh: the light follows the
    // ground's smaller forms across the larger triangles.
    float e = max(wantedSpacing(p) * 0.5, 0.05);
    vNormal = vec3(h - terrainH(p + vec2(e, 0.0), oct), e, h - terrainH(p + vec2(0.0, e), oct));
    vAerial = aerial(vWorld);
#endif
}
