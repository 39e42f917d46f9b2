// Flight corridor vertex stage: one rectangle per route segment, the segment's bounding box grown
// by the farthest distance that is stored, drawn into the corridor's square without a vertex buffer.
layout(std430, binding = 2) readonly buffer PathBuf { vec4 pathPts[]; };  // x, z, altitude, kind * 100 + half-width
uniform float uMaxR;  // metres

out vec2 vPos;
flat out vec4 vA;
flat out vec4 vB;

const vec2 CORNERS[6] = vec2[6](vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(1.0, 1.0), vec2(0.0, 0.0), vec2(1.0, 1.0),
                                vec2(0.0, 1.0));

void main()
{
    int s = gl_VertexID / 6;
    vA = pathPts[s];
    vB = pathPts[s + 1];
    vec2 lo = min(vA.xy, vB.xy) - uMaxR;
    vec2 hi = max(vA.xy, vB.xy) + uMaxR;
    vPos = mix(lo, hi, CORNERS[gl_VertexID % 6]);
    gl_Position = vec4((vPos - uCorrOrigin) / uCorrSize * 2.0 - 1.0, 0.0, 1.0);
}
