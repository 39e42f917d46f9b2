// Fireflies vertex stage: one point per cell of a 40 x 40 grid of 8 m cells round the camera; a
// third of the cells hold a firefly that wanders, bobs and blinks a little above the ground.
uniform float uFireflies;   // 0 by day, up to 1 at night

out float vBright;

float r8(uint x, int s) { return float((x >> uint(s)) & 255u) / 255.0; }

void main()
{
    ivec2 cell = ivec2(gl_VertexID % 40, gl_VertexID / 40) - 20 + ivec2(floor(uCamPos.xz / 8.0));
    uint h = hashCell(cell + uOriginBlk * 1024, uSeed + 1201u);
    vBright = 0.0;
    if (r8(h, 24) > 0.3) {
        gl_Position = vec4(0.0, 0.0, -2.0, 1.0);  // before the near plane: clipped
        gl_PointSize = 1.0;
        return;
    }
    float t = uTime * (0.2 + 0.2 * r8(h, 16)) + 6.28 * r8(h, 8);
    vec2 p = (vec2(cell) + vec2(r8(h, 0), r8(h, 8))) * 8.0 + 1.5 * vec2(sin(t), cos(1.3 * t));
    float y = max(terrainH(p, 5.0), 0.0) + 1.0 + 4.0 * r8(h, 16) + 0.5 * sin(0.7 * t);
    vec3 w = vec3(p.x, y, p.y);
    float dist = distance(w, uCamPos);
    float blink = pow(max(sin(uTime * (1.2 + 1.5 * r8(h, 4)) + 6.28 * r8(h, 12)), 0.0), 6.0);
    vBright = blink * uFireflies * (1.0 - smoothstep(110.0, 150.0, dist));
    gl_PointSize = clamp(0.4 * uPixelScale / max(dist, 1e-3), 2.0, 18.0);
    gl_Position = uViewProj * vec4(w, 1.0);
}
