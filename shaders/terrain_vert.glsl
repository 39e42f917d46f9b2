// Terrain vertex stage: one grid vertex of one patch instance, slid towards the next coarser grid
// near the edge of each level's range, lifted to the ground height.
layout(location = 0) in vec2 aGrid;   // column, row
layout(location = 1) in vec4 aPatch;  // corner x, z, size, level
uniform float uGrid;                  // cells per side
uniform float uRange0;                // metres: split range of level 0

out vec3 vWorld;
#ifdef CHEAP
out vec3 vNormal;
out vec4 vAerial;
#endif

void main()
{
    float s = aPatch.z / uGrid;
    vec2 p = aPatch.xy + aGrid * s;
    // Geomorphing: in the outer 30 % of a level's range, odd vertices slide onto the coarser grid.
    for (int i = 0; i < 4; i++) {
        float range = uRange0 * exp2(aPatch.w + float(i));
        float k = clamp((distance(p, uCamPos.xz) - 0.7 * range) / (0.3 * range), 0.0, 1.0);
        if (k <= 0.0) break;
        vec2 gi = floor((p - aPatch.xy) / s + 0.5);
        p -= fract(gi * 0.5) * 2.0 * s * k;
        s *= 2.0;
    }
    float oct = meshOct(p);
    float h = terrainH(p, oct);
    vWorld = vec3(p.x, h, p.y);
    gl_Position = uViewProj * vec4(vWorld, 1.0);
#ifdef CHEAP
    vNormal = vec3(h - terrainH(p + vec2(s, 0.0), oct), s, h - terrainH(p + vec2(0.0, s), oct));
    vAerial = aerial(vWorld);
#endif
}
