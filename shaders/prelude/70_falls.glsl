
// ---- Waterfalls: twin of fallStream in world/waterfalls.cpp over uFalls, each (lip x,
// lip z, flow x, flow z) of a canyon fall, far-away dummies for the rest. ----

// The stream that feeds a canyon fall: (distance from its meandering axis, -50, flow direction).
vec4 fallStream(vec2 p)
{
    vec4 best = vec4(1e5, -50.0, 0.0, 0.0);
    for (int i = 0; i < uFallCount; i++) {
        vec2 q = p - uFalls[i].xy;
        vec2 d = uFalls[i].zw;
        float t = -dot(q, d);  // distance upstream of the lip
        float c = d.x * q.y - d.y * q.x;
        if (t < -1.0 || t > 220.0 || abs(c) > 15.0) continue;
        float e = abs(c - 7.0 * sin(0.035 * t + 2.1 * float(i)) * smoothstep(0.0, 40.0, t));
        if (e < best.x) best = vec4(e, -50.0, d);
    }
    return best;
}
