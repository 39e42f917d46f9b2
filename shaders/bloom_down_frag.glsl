// Bloom down-sampling: thirteen taps of the level above. The first level keeps only what is
// brighter than the threshold (with a soft knee) and weighs each group of taps down by its
// brightness, so that a single hot pixel cannot flicker as a large blob. A scene value that is
// not finite (the fault of some scene pass) adds no light: it would otherwise glow as a ring at
// the cap, or spread as a block through the whole chain.
in vec2 vUv;
uniform sampler2D uSrc;
uniform vec2 uTexel;
uniform int uFirst;
uniform float uThreshold;
uniform float uKnee;
layout(location = 0) out vec4 fragColor;

vec3 tap(float x, float y)
{
    vec3 c = texture(uSrc, vUv + vec2(x, y) * uTexel).rgb;
    return any(isnan(c)) || any(isinf(c)) ? vec3(0.0) : max(c, vec3(0.0));
}

float brightest(vec3 c) { return max(c.r, max(c.g, c.b)); }

vec3 prefilter(vec3 c)
{
    c = min(c, vec3(60.0));
    float br = brightest(c);
    float soft = clamp(br - uThreshold + uKnee, 0.0, 2.0 * uKnee);
    soft = soft * soft / (4.0 * uKnee + 0.0001);
    return c * max(soft, br - uThreshold) / max(br, 0.0001);
}

void main()
{
    vec3 a = tap(-2.0, 2.0), b = tap(0.0, 2.0), c = tap(2.0, 2.0);
    vec3 d = tap(-2.0, 0.0), e = tap(0.0, 0.0), f = tap(2.0, 0.0);
    vec3 g = tap(-2.0, -2.0), h = tap(0.0, -2.0), i = tap(2.0, -2.0);
    vec3 j = tap(-1.0, 1.0), k = tap(1.0, 1.0), l = tap(-1.0, -1.0), m = tap(1.0, -1.0);
    vec3 result;
    if (uFirst != 0) {
        vec3 groups[5] = vec3[5]((a + b + d + e) * 0.25, (b + c + e + f) * 0.25, (d + e + g + h) * 0.25,
                                 (e + f + h + i) * 0.25, (j + k + l + m) * 0.25);
        const float base[5] = float[5](0.125, 0.125, 0.125, 0.125, 0.5);
        vec3 sum = vec3(0.0);
        float weight = 0.0;
        for (int n = 0; n < 5; ++n) {
            vec3 p = prefilter(groups[n]);
            float w = base[n] / (1.0 + brightest(p));
            sum += p * w;
            weight += w;
        }
        result = sum / weight;
    } else {
        result = 0.125 * e + 0.03125 * (a + c + g + i) + 0.0625 * (b + d + f + h) + 0.125 * (j + k + l + m);
    }
    fragColor = vec4(clamp(result, 0.0, 40.0), 1.0);
}
