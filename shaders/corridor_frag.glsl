// Flight corridor fragment stage: distance to one route segment, the altitude flown there, the
// clearance half-width and the route kind. The depth is the distance, so where rectangles overlap
// the nearest segment wins.
uniform float uMaxR;  // metres

in vec2 vPos;
flat in vec4 vA;
flat in vec4 vB;
layout(location = 0) out vec4 fragColor;

void main()
{
    vec2 ab = vB.xy - vA.xy;
    float t = clamp(dot(vPos - vA.xy, ab) / max(dot(ab, ab), 1e-6), 0.0, 1.0);
    float d = distance(vPos, vA.xy + ab * t);
    if (d > uMaxR) discard;
    float kh = t < 0.5 ? vA.w : vB.w;
    float kind = floor(kh / 100.0);
    fragColor = vec4(d, mix(vA.z, vB.z, t), kh - 100.0 * kind, kind);
    gl_FragDepth = d / uMaxR;
}
