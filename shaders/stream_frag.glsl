// Stream fragment stage: a darkened wet bank either side, and in the water moving ripples, the
// sky's sheen, stones showing through quiet water, sparkle and white water where it runs fast.
in vec3 vWorld;
in vec4 vStream;
in float vFade;
uniform int uShadowSteps;
layout(location = 0) out vec4 fragColor;

void main()
{
    float dist = distance(vWorld, uCamPos);
    float fade = (1.0 - smoothstep(500.0, 900.0, dist)) * vFade;
    float side = vStream.x;
    float white = vStream.y;
    float ratio = vStream.z;
    float along = vStream.w;
    // The water runs down the slope, so its surface is the ribbon's, not the level: on a hillside
    // seen from across the valley it faces the viewer instead of mirroring the horizon.
    vec3 up = cross(dFdx(vWorld), dFdy(vWorld));
    up = length(up) > 1e-12 ? normalize(up) * sign(up.y + 1e-9) : vec3(0.0, 1.0, 0.0);
    // The share of the pixel that is water: far off the water is narrower than a pixel, and a
    // pixel that showed only water or only bank by where its centre fell would draw the stream as
    // dashes.
    float fw = max(fwidth(side), 1e-4);
    float s = abs(side);
    float share = clamp((min(s + 0.5 * fw, ratio) - max(s - 0.5 * fw, -ratio)) / fw, 0.0, 1.0);
    float bankAlpha = (1.0 - smoothstep(ratio, 1.0, s)) * 0.45 * fade * (1.0 - share);
    if (share <= 0.0) {
        if (bankAlpha < 0.01) discard;
        fragColor = vec4(0.0, 0.0, 0.0, bankAlpha);
        return;
    }
    float x = clamp(side / ratio, -1.0, 1.0);
    float speed = mix(1.5, 7.0, white);
    float rip = fbmTex(vec2(0.35 * along - 0.35 * speed * uTime, 1.5 * x) * 0.5);
    float rip2 = fbmTex(vec2(1.1 * along - 1.1 * speed * uTime, 3.0 * x) * 0.5 + 3.1);
    vec3 v = (vWorld - uCamPos) / max(dist, 1e-4);
    float fresnel = (0.03 + 0.35 * pow(1.0 - max(-dot(v, up), 0.0), 5.0)) * (0.4 + rip);
    float sh = sunShadow(vWorld, uShadowSteps);
    vec3 amb = skyAmbient();
    float sunUp = max(uSunDir.y, 0.0);
    vec3 water = mix(vec3(0.008, 0.020, 0.018) * (0.6 * uSunCol * sunUp * sh + amb), 0.7 * uSkyHorizon, fresnel);
    float stones = smoothstep(0.66, 0.74, fbmTex(vWorld.xz * (8.0 / 5.0) + 7.7)) * (1.0 - white);
    water = mix(water, vec3(0.035, 0.033, 0.028) * (0.5 * uSunCol * sh + amb), stones);
    water += 0.08 * uSunCol * sh * smoothstep(0.62, 0.8, 0.6 * rip + 0.5 * rip2);
    float foam = clamp(white * smoothstep(0.35, 0.75, rip2 + 0.3 * rip) +
                       (0.35 * smoothstep(0.7, 0.85, rip2) + 0.4 * stones * rip) * (1.0 - white), 0.0, 1.0);
    vec3 foamCol = vec3(0.50, 0.52, 0.53) * (uSunCol * (0.08 + 0.92 * sh) * sunUp * 0.6 + 0.9 * amb);
    vec3 colour = mix(water, foamCol, foam);
    float waterAlpha = (1.0 - smoothstep(0.8, 1.0, abs(x))) * fade * share;
    float alpha = waterAlpha + bankAlpha;
    if (alpha < 0.01) discard;
    // Water and the darkened bank share the pixel: the bank's part is black.
    fragColor = vec4(jungleMist(atmosphere(colour, vWorld), vWorld) * (waterAlpha / alpha), alpha);
}
