// Composite: the scene with bloom and sun rays, exposure, filmic tone curve, colour fringe (not
// with NO_FRINGE), vignette, gamma and film grain. A scene value that is not finite or is
// negative (the fault of some scene pass) takes the mean of its sound neighbours, so that it
// shows as nothing rather than as a black block.
in vec2 vUv;
uniform sampler2D uScene;
uniform sampler2D uBloom;
uniform sampler2D uRays;
uniform float uBloomStrength;
uniform float uRayStrength;
uniform float uExposure;
uniform float uTime;
uniform int uFringe;
uniform int uGrain;
uniform vec4 uWindow;       // where the output lies in the whole picture: whole uv = xy + uv * zw
uniform vec2 uPixelOffset;  // its lower-left pixel in the whole picture
uniform vec4 uRaysWindow;   // where uRays is read: the output's own (0, 0, 1, 1), or the whole's rays at uWindow
layout(location = 0) out vec4 fragColor;

float hash12(vec2 p)
{
    vec3 p3 = fract(vec3(p.x, p.y, p.x) * 0.1031);
    p3 += dot(p3, p3.yzx + 33.33);
    return fract((p3.x + p3.y) * p3.z);
}

// Negative light is as wrong as none that is a number.
bool usable(vec3 c) { return !(any(isnan(c)) || any(isinf(c))) && min(c.r, min(c.g, c.b)) >= 0.0; }

vec3 sceneAt(vec2 uv)
{
    vec3 c = texture(uScene, uv).rgb;
    if (usable(c)) return c;
    vec2 t = 1.0 / vec2(textureSize(uScene, 0));
    vec3 sum = vec3(0.0);
    float n = 0.0;
    for (int i = 0; i < 4; ++i) {
        vec2 o = vec2(i == 0 ? -t.x : i == 1 ? t.x : 0.0, i == 2 ? -t.y : i == 3 ? t.y : 0.0);
        vec3 s = texture(uScene, uv + o).rgb;
        if (usable(s)) {
            sum += s;
            n += 1.0;
        }
    }
    return n > 0.0 ? sum / n : vec3(0.0);
}

vec3 hdr(vec2 uv) { return sceneAt(uv) + uBloomStrength * texture(uBloom, uv).rgb; }

void main()
{
    // The vignette and the fringe belong to the whole picture, not to one monitor of it.
    vec2 d = uWindow.xy + vUv * uWindow.zw - 0.5;
    float r2 = dot(d, d);
    vec3 c = hdr(vUv);
#ifndef NO_FRINGE
    if (uFringe != 0) {
        vec2 off = d * 0.0036 * smoothstep(0.04, 0.25, r2) / uWindow.zw;
        c.r = hdr(vUv + off).r;
        c.b = hdr(vUv - off).b;
    }
#endif
    if (uRayStrength > 0.0) c += texture(uRays, uRaysWindow.xy + vUv * uRaysWindow.zw).rgb * uRayStrength;
    if (any(isnan(c))) c = vec3(0.0);
    c = max(c, 0.0) * uExposure;
    c = clamp(c * (2.51 * c + 0.03) / (c * (2.43 * c + 0.59) + 0.14), 0.0, 1.0);
    c *= 1.0 - 0.55 * r2 * (1.0 + 0.5 * r2);
    c = pow(c, vec3(1.0 / 2.2));
    if (uGrain != 0) c += (hash12(gl_FragCoord.xy + uPixelOffset + 1000.0 * fract(uTime)) - 0.5) * (1.5 / 255.0);
    fragColor = vec4(c, 1.0);
}
