// Waterfalls fragment stage: streaked sheets that thin out as they fall, the foaming pool and
// soft spray puffs, white water lit by sun and sky over a dark water tone.
in vec3 vWorld;
in vec2 vUv;
in float vLow;
flat in vec4 vPart;
flat in float vSprayOfs;
uniform int uShadowSteps;
layout(location = 0) out vec4 fragColor;

void main()
{
    float part = vPart.x;
    float seed = vPart.y;
    float alpha;
    float brightness;
    float foam;
    if (part < 0.5) {
        float u = vUv.y;
        float rel = u * vPart.z - uTime;
        float s1 = fbmTex(vec2(1.6 * vUv.x + 7.0 * seed, 1.3 * rel));
        float s2 = fbmTex(vec2(4.5 * vUv.x + 3.0 * seed, 4.0 * rel) + 2.3);
        float s3 = fbmTex(vec2(0.7 * vUv.x + seed, 0.15 * uTime));
        float edge = 1.0 - smoothstep(0.3 + 0.35 * s3, 1.0, abs(vUv.x));
        foam = smoothstep(0.04, 0.45, u) * (0.75 + 0.25 * s2);
        float body = mix(0.9, clamp(0.15 + 1.4 * s1 + 0.6 * s2 - 0.7, 0.0, 1.0), smoothstep(0.05, 0.35, u));
        alpha = edge * body;
        if (part > 0.1) alpha *= smoothstep(0.03, 0.2, u);
        alpha = mix(alpha, 0.55 * alpha, smoothstep(0.75, 1.0, u));
        brightness = 0.65 + 0.35 * s1 + 0.4 * s2;
    } else if (part < 1.5) {
        float r = length(vUv);
        float s = fbmTex(0.25 * vWorld.xz + vec2(0.35, -0.2) * uTime) + 0.5 * fbmTex(0.9 * vWorld.xz - 0.6 * uTime);
        alpha = (1.0 - smoothstep(0.3, 1.0, r)) * clamp(s - 0.25, 0.0, 1.0);
        brightness = 0.85;
        foam = 1.0;
    } else {
        float phase = vPart.w;
        vec2 q = vUv + vSprayOfs;
        float n = fbmTex(0.5 * q + vec2(0.0, -0.7 * phase)) + 0.5 * fbmTex(1.4 * q + vec2(0.6 * phase, 0.0) + 3.1);
        float shape = 1.0 - smoothstep(0.1, 1.0, length(vUv) + 0.6 * (0.75 - n));
        float life = smoothstep(0.0, 0.15, phase) * (1.0 - smoothstep(0.3, 1.0, phase));
        alpha = shape * clamp(n - 0.3, 0.0, 1.0) * 0.4 * life * smoothstep(0.0, 2.5, vLow);
        brightness = 0.85 + 0.2 * n;
        foam = 1.0;
    }
    if (alpha < 0.01) discard;
    float sh = sunShadow(vWorld, uShadowSteps);
    vec3 amb = skyAmbient();
    float sunUp = max(uSunDir.y, 0.0);
    vec3 white = vec3(0.55, 0.58, 0.60) * brightness *
                 (uSunCol * (0.3 + 0.35 * sunUp) * sh + 1.2 * amb + bounceLight(vec3(0.0, 1.0, 0.0)));
    vec3 dark = mix(vec3(0.008, 0.020, 0.018) * (0.6 * uSunCol * sunUp * sh + amb), 0.7 * uSkyHorizon, 0.08);
    vec3 colour = mix(dark, white, foam);
    fragColor = vec4(jungleMist(atmosphere(colour, vWorld), vWorld), alpha);
}
