// Sky pass: sky colour with sun disc, stars and the cloud layer, seen through haze and mist.
in vec2 vUv;
uniform vec3 uCamFwd;
uniform vec3 uCamRight;
uniform vec3 uCamUp;
uniform vec2 uTanHalf;
uniform vec2 uTanCentre;  // (0, 0) but for one monitor of a panorama
uniform float uStars;
layout(location = 0) out vec4 fragColor;

const float CLOUD_Y = 1900.0;  // metres

void main()
{
    vec2 ndc = vUv * 2.0 - 1.0;
    vec3 dir = normalize(uCamFwd + (uTanCentre.x + ndc.x * uTanHalf.x) * uCamRight +
                         (uTanCentre.y + ndc.y * uTanHalf.y) * uCamUp);
    vec3 c = skyColor(dir);
    float mu = dot(dir, uSunDir);
    c += 18.0 * uSunCol * smoothstep(0.99985, 0.99993, mu);

    if (uStars > 0.0 && dir.y > 0.0) {
        vec3 s = 420.0 * dir;
        vec3 cell = floor(s);
        uint h = hashCell(ivec2(cell.xy), uint(int(cell.z)) * 0x9E3779B9u + 7u);
        if ((h & 1023u) < 6u) {
            vec3 star = cell + vec3(float((h >> 10) & 255u), float((h >> 18) & 255u), float(4u * (h >> 26))) / 255.0 * 0.6 + 0.2;
            float bright = 0.02 + 0.06 * float((h >> 4) & 15u) / 15.0;
            c += vec3(0.8, 0.85, 1.0) * (1.0 - smoothstep(0.05, 0.35, distance(s, star))) * uStars * bright *
                 smoothstep(0.0, 0.15, dir.y);
        }
    }

    // The cloud layer's reads take their level of detail from derivatives taken here, where every
    // pixel of the sky is still present, and the reads below stay inside their branches.
    float t = (CLOUD_Y - uCamPos.y) / dir.y;
    // The wind moves the clouds at (6, 2) m/s.
    vec2 xz = uCamPos.xz + dir.xz * t + uCloudOfs + vec2(6.0, 2.0) * uTime;
    vec2 q = xz * (8.0 / 16384.0);
    vec2 q4 = 4.0 * q + 1.7;
    vec2 qs = q + 0.02 * uSunDir.xz;
    vec2 qx = dFdx(q), qy = dFdy(q), q4x = dFdx(q4), q4y = dFdy(q4), qsx = dFdx(qs), qsy = dFdy(qs);
    if (dir.y > 0.01) {
        float n = fbmTexGrad(q, qx, qy) + 0.35 * (fbmTexGrad(q4, q4x, q4y) - 0.45);
        float cover = smoothstep(0.50, 0.78, n);
        if (cover > 0.0 && t > 0.0) {
            float nSun = fbmTexGrad(qs, qsx, qsy);
            float lit = clamp(0.55 + 4.0 * (n - nSun), 0.15, 1.2);
            float silver = 3.0 * pow(max(mu, 0.0), 10.0) * (1.0 - cover);
            vec3 cloud = 0.9 * uSkyZenith + uSunCol * (0.32 * lit + silver) + vec3(0.9, 0.35, 0.35) * uSunset * lit;
            c = mix(c, cloud, 0.92 * cover * exp(-0.00004 * t));
        }
    }

    float far = 24000.0;
    if (dir.y < -0.0001) far = min(24000.0, (uCamPos.y + 5.0) / -dir.y);
    float T = exp(-opticalDepth(uCamPos, uCamPos + dir * far));
    c = c * T + (inscatter(dir) + 0.8 * sunsetBand(dir)) * (1.0 - T);
    c = jungleMist(c, uCamPos + 3000.0 * dir);
    fragColor = vec4(c, 1.0);
}
