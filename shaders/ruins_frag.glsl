// Ruins fragment stage: masonry courses in running bond with joints and bevelled blocks up close,
// weathered stone zones, rain streaks and pale patches, moss on ledges, at the foot and in the
// joints, lit with sun shadows and a little occlusion near the ground.
in vec3 vWorld;
in vec3 vNormal;
in vec3 vLocal;
flat in vec4 vBox;  // material (1 = stair), shade, tone, half height
uniform int uShadowSteps;
layout(location = 0) out vec4 fragColor;

float hash21(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }

void main()
{
    vec3 n = normalize(vNormal);
    vec3 w = vWorld;
    bool stair = vBox.x > 0.5;
    float shade = vBox.y;
    float moisture = vBox.z;
    float height = vLocal.y;
    float dist = distance(w, uCamPos);

    // Masonry coordinates: courses run horizontally round the sides; tops are laid in x and z.
    bool top = abs(n.y) > 0.5;
    vec3 T = top ? vec3(1.0, 0.0, 0.0) : normalize(vec3(-n.z, 0.0, n.x));
    vec3 B = top ? vec3(0.0, 0.0, 1.0) : vec3(0.0, 1.0, 0.0);
    float along = top ? w.x : dot(w, T);
    float up = top ? w.z : w.y;
    float rowH = stair ? 0.35 : 0.55 + 0.15 * shade;
    float rowF = up / rowH;
    float row = floor(rowF);
    float bw = 1.0 + 0.5 * hash21(vec2(row, shade));
    float u = along / bw + 0.5 * mod(row, 2.0) + 7.0 * shade;
    vec2 block = vec2(floor(u), row);
    float eu = fract(u) - 0.5;
    float ev = fract(rowF) - 0.5;

    // Joints and bevels only where a block covers several pixels and the camera is near.
    float footprint = max(fwidth(rowF), stair ? 0.0 : fwidth(u));
    float detail = (1.0 - smoothstep(30.0, 140.0, dist)) * (1.0 - smoothstep(0.06, 0.2, footprint));
    float jointV = (0.5 - abs(ev)) * rowH;
    float jointU = stair ? 1e5 : (0.5 - abs(eu)) * bw;
    float groove = (1.0 - smoothstep(0.015, 0.06, min(jointU, jointV))) * detail;
    float hb1 = hash21(block + 0.37 * shade);
    float hb2 = hash21(block.yx + 11.3 + shade);
    if (detail > 0.0) {
        vec2 tilt = (vec2(hb1, hb2) - 0.5) * 0.25;
        vec2 bevel = vec2(stair ? 0.0 : sign(eu) * 0.7 * smoothstep(0.32, 0.5, abs(eu)), sign(ev) * smoothstep(0.3, 0.5, abs(ev)));
        n = normalize(n + (T * (tilt.x + bevel.x) + B * (tilt.y + bevel.y)) * detail);
    }

    // Stone: darker and lighter zones, mottling, a tone per block up close, streaks and pale patches.
    float zone = fbmTex(0.05 * w.xz + 5.0 * shade);
    vec3 stone = mix(vec3(0.115, 0.108, 0.092), vec3(0.135, 0.112, 0.078), smoothstep(0.45, 0.7, zone));
    stone = mix(stone, vec3(0.085, 0.092, 0.07), 0.6 * smoothstep(0.55, 0.3, zone));
    stone *= (0.8 + 0.4 * fbmTex(0.35 * w.xz + 0.27 * w.y)) * mix(1.0, 0.75 + 0.5 * hb1, detail);
    if (!top) stone *= 1.0 - 0.35 * smoothstep(0.45, 0.75, fbmTex(vec2(0.45 * along, 0.035 * w.y) + 9.0 * shade));
    stone = mix(stone, vec3(0.2, 0.19, 0.15), 0.6 * smoothstep(0.7, 0.82, fbmTex(0.9 * w.xz + 0.7 * w.y + 4.1)));

    // Moss on ledges and tops, at the foot, in patches and in the joints; more on moister stones.
    float m = moisture;
    float patches = smoothstep(0.64 - 0.25 * m, 0.82 - 0.25 * m, fbmTex(0.12 * w.xz + 0.09 * w.y + 3.0 * shade));
    float upward = n.y > 0.0 ? smoothstep(0.5, 0.95, abs(n.y)) * (0.35 + 0.5 * m) : 0.0;
    float moss = clamp(upward + 0.45 * (1.0 - smoothstep(0.0, 1.5, height)) + 0.8 * patches + 0.5 * m * groove, 0.0, 1.0);
    vec3 albedo = mix(stone, vec3(0.026, 0.045, 0.012) * (0.8 + 0.4 * fbmTex(0.8 * w.xz)), moss);

    float sh = sunShadow(w + 0.6 * n, uShadowSteps);
    float ao = mix(0.5, 1.0, smoothstep(0.0, 3.0, height)) * (1.0 - 0.6 * groove);
    vec3 amb = 0.9 * skyAmbient() * (0.5 + 0.5 * n.y);
    vec3 colour = albedo * (uSunCol * max(dot(n, uSunDir), 0.0) * sh + amb + bounceLight(n)) * ao;
    fragColor = vec4(jungleMistLit(atmosphereLit(colour, w, sh), w, sh), 1.0);
}
