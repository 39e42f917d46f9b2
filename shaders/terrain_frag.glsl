// Terrain fragment stage: the ground again per pixel with more octaves, shaded as forest canopy,
// meadow, rock, soil, mud, ruin plazas and trails, lit with sun shadows, seen through fog and mist.
// CHEAP: heights, normals and fog from the vertices, no canopy detail and no cliff relief.
in vec3 vWorld;
#ifdef CHEAP
in vec3 vNormal;
in vec4 vAerial;
#endif
uniform float uFsOct;     // most octaves per pixel
uniform int uShadowSteps;
uniform float uTreeDist;  // metres; 0 when no trees are drawn this frame
uniform int uFlat;
uniform int uDebugTerm;   // 0: the picture; otherwise one shading term alone (the frame tool's --debugterm)
layout(location = 0) out vec4 fragColor;

// The painted crown over p among the 3 x 3 cells of CELL metres around it, placed like the trees
// of the same cells and seed: (slope of the crown dome, its height 0..1, colour key).
vec4 canopy(vec2 p, float CELL, uint seed)
{
    vec2 g = p / CELL;
    ivec2 c0 = ivec2(floor(g));
    ivec2 blk = uOriginBlk * int(8192.0 / CELL);
    float best = 0.0;
    vec4 result = vec4(0.0, 0.0, 0.0, 0.5);
    for (int j = -1; j <= 1; j++) {
        for (int i = -1; i <= 1; i++) {
            ivec2 cell = c0 + ivec2(i, j);
            uint h = hashCell(cell + blk, seed);
            vec2 centre = vec2(cell) + vec2(float(h & 255u), float((h >> 8) & 255u)) * (0.7 / 255.0) + 0.15;
            float r = 0.55 + 0.4 * float((h >> 16) & 255u) / 255.0;
            vec2 v = g - centre;
            float q = r * r - dot(v, v);
            if (q > 0.0 && sqrt(q) > best) {
                best = sqrt(q);
                result = vec4(v / max(best, 0.12), best, float(h >> 24) / 255.0);
            }
        }
    }
    return result;
}

void main()
{
    if (uFlat != 0) {
        fragColor = vec4(0.02, 0.03, 0.015, 1.0);
        return;
    }
    // The rasterizer can hand a sliver triangle (geomorphing folds some to nearly no area) a
    // position that is not finite. Such a fragment covers nothing its neighbours do not: it goes
    // on from a finite place far below, so that the derivatives of the pixels beside it stay
    // finite, and is discarded at the end.
    bool sliver = any(isnan(vWorld)) || any(isinf(vWorld));
    vec3 world = sliver ? uCamPos - vec3(0.0, 1000.0, 0.0) : vWorld;
    vec2 p = world.xz;
    float dist = distance(world, uCamPos);
    vec2 fw = fwidth(p);
    float px = length(fw);  // metres per pixel
    // The change of p to the next pixel: reads inside branches take their level of detail from it.
    vec2 dpx = dFdx(p), dpy = dFdy(p);

    // Height and normal.
#ifdef CHEAP
    float h = world.y;
    vec3 n = normalize(vNormal);
    float meshOff = 0.0, residual = 0.0;
#else
    float oct = clamp(uFsOct - log2(max(dist, 40.0) / 40.0), 3.0, uFsOct);
    float e = max(0.35, 0.0018 * dist);
    float h = terrainH(p, oct);
    // Where steep ground turns (a canyon rim, the foot of a wall), the straight mesh between its
    // vertices runs off the ground by metres, and shading the ground below or above the drawn point
    // would draw the turn along the mesh's triangles: a sawtooth at the rim. Where a steep triangle
    // misses the ground by most of a pixel, the pixel shows the ground where its view ray meets it
    // instead: one step as if the ground were level, then a secant step through the two ground
    // heights. Gentle ground, where the mesh misses only the finer octaves, keeps the drawn point;
    // the rock layers below follow the drawn height, which is the ground's where the ray was moved.
    vec3 ray = (world - uCamPos) / dist;
    float pixel = dist * length(dFdx(ray)) + 1e-4;  // metres across a pixel at the drawn point
    vec3 facet = cross(dFdx(world), dFdy(world));
    float facetSlope = 1.0 - abs(facet.y) / max(length(facet), 1e-9);
    float meshOff = h - world.y;
    float residual = meshOff;  // what is left of it where the pixel shows
    if (facetSlope > 0.25 && abs(meshOff) * sqrt(max(1.0 - ray.y * ray.y, 0.0)) > 0.75 * pixel) {
        // f(t): the ray's height over the ground at distance t along it; f(dist) = -meshOff.
        float reach = 3.0 * abs(meshOff) + 0.02 * dist;
        float t0 = dist, f0 = -meshOff;
        float t1 = clamp(dist - f0 / min(ray.y, -0.05), dist - reach, dist + reach);
        // One ground height per pass: the first at the step, the second where the secant meets 0.
        for (int i = 0; i < 2; i++) {
            world = uCamPos + ray * t1;
            h = terrainH(world.xz, oct);
            float f1 = world.y - h;
            if (i == 1 || abs(f1 - f0) < 1e-4) break;
            float t2 = clamp(t1 - f1 * (t1 - t0) / (f1 - f0), dist - reach, dist + reach);
            t0 = t1;
            f0 = f1;
            t1 = t2;
        }
        p = world.xz;
        dist = t1;
        residual = world.y - h;
        world.y = h;
    }
    vec3 ng = vec3(h - terrainH(p + vec2(e, 0.0), oct), e, h - terrainH(p + vec2(0.0, e), oct));
    vec3 n = normalize(ng);
#endif

    // Rock, banks and vegetation.
    float slope = 1.0 - n.y;
    float nA = fbmTex(p * (8.0 / 1024.0));
    float nB = fbmTex(p * (8.0 / 128.0) + 5.3);
    float lod = log2(max(px / 4.0, 1.0));
    vec2 bare = bareSlope(p, normalize(n.xz), slope, lod);
    // Rock from the slope at which the tree placement stops planting, so that no canopy is painted
    // down faces that carry no trees.
    float rockAmt = smoothstep(0.5 - bare.x, 0.7 - bare.x, slope + (nB - 0.45) * 0.35);
    float slide = bare.y * (1.0 - rockAmt);
    float hw = h;
    vec4 lk;
    float lkPhase;
    if (lakeSite(p, lk, lkPhase)) hw = h - lk.w;
    float bank = 1.0 - smoothstep(0.15, 0.45 + 0.7 * nB, hw);
    float veg = (1.0 - rockAmt) * (1.0 - bank) * (1.0 - slide);

    vec4 fz = forestZones(p, h, slope);
    float plaza = ruinClear(p);
    fz.w = max(fz.w, plaza);

    // The flight corridor: trees are cut along it, trails are walked.
    vec4 pc;
    float dp = pathDist(p, pc);
    float cut = (1.0 - smoothstep(pc.z - 2.0, pc.z + 8.0, dp)) * (1.0 - smoothstep(30.0, 45.0, pc.y - 5.0 - h));
    float steepT = smoothstep(0.12, 0.38, slope);
    float under = 0.0;
    if (uTreeDist > 0.0)
        under = (1.0 - smoothstep(0.65 * uTreeDist, uTreeDist, dist)) * (1.0 - cut) * (1.0 - fz.w) * (1.0 - 0.55 * steepT) *
                (1.0 - 0.6 * steepT);
    float trail = (pc.w > 0.5 && pc.w < 1.5) ? 1.0 - smoothstep(pc.z - 2.0, pc.z + 1.0, dp) : 0.0;
    fz.w = max(fz.w, trail);
    float forest = veg * (1.0 - fz.w);

    // Canopy crowns painted where a pixel is small enough to show them.
#ifdef CHEAP
    float detail = 0.0;
#else
    // The crowns and leaves are painted on the level: on a steep face they would be drawn out into
    // streaks down the slope, where the trees stand no more.
    float level = 1.0 - smoothstep(0.35, 0.55, slope);
    float detail = (1.0 - smoothstep(1.2, 3.5, px)) * level;
#endif
    vec4 cn = vec4(0.0, 0.0, 0.6, 0.5);
    float selfShadow = 1.0;
    if (detail > 0.0) {
        cn = canopy(p, 8.0, uSeed + 900u);
        vec4 big = canopy(p, 16.0, uSeed + 901u);
        if (1.6 * big.z - 0.35 > cn.z) cn = vec4(big.xy, 1.6 * big.z - 0.35, big.w);
        vec2 sp = p + uSunDir.xz / max(uSunDir.y, 0.15) * 2.5;
        float hs = max(canopy(sp, 8.0, uSeed + 900u).z, 1.6 * canopy(sp, 16.0, uSeed + 901u).z - 0.35);
        selfShadow = mix(1.0, smoothstep(-0.15, 0.25, cn.z + 0.3 - hs), detail);
    }

    // Leaf relief.
    float crown = mix(0.6, cn.z, detail);
    vec2 leaf = vec2(0.0);
    float clump = 0.0;
#ifdef CHEAP
    float clumpNoise = fbmTex(p * (8.0 / 3.0));
    if (px < 2.2) clump = (clumpNoise - 0.5) * 1.4 * (1.0 - smoothstep(0.6, 2.2, px));
#else
    float f0 = (1.0 - smoothstep(0.6, 2.2, px)) * level;
    float f1 = (1.0 - smoothstep(0.3, 1.1, px)) * level;
    float f2 = (1.0 - smoothstep(0.15, 0.55, px)) * level;
    if (f0 > 0.0) {
        // The finer octaves fade out first; one with no weight adds nothing.
        vec3 l0 = octave(p, 9, uSeed + 949u) * f0;
        vec3 l1 = f1 > 0.0 ? octave(p, 10, uSeed + 950u) * f1 : vec3(0.0);
        vec3 l2 = f2 > 0.0 ? octave(p, 11, uSeed + 951u) * f2 : vec3(0.0);
        leaf = 1.2 * l0.yz + l1.yz + 0.7 * l2.yz;
        clump = l0.x + l1.x + 0.6 * l2.x;
    }
#endif

    // Far relief where the crowns are too small to paint; with no weight it is flat.
    float far = 1.0 - detail;
    vec2 q1 = p * (8.0 / 96.0);
    vec2 q2 = p * (8.0 / 400.0) + 2.7;
    vec2 farBump = vec2(0.0);
    float farAo = 1.0;
    float farTone = 0.0;
    if (far > 0.0) {
        vec2 q1x = dpx * (8.0 / 96.0), q1y = dpy * (8.0 / 96.0);
        vec2 q2x = dpx * (8.0 / 400.0), q2y = dpy * (8.0 / 400.0);
        float c1 = fbmTexGrad(q1, q1x, q1y);
        float c2 = fbmTexGrad(q2, q2x, q2y);
        float c1x = fbmTexGrad(q1 + vec2(8.0 / 48.0, 0.0), q1x, q1y);
        float c1z = fbmTexGrad(q1 + vec2(0.0, 8.0 / 48.0), q1x, q1y);
        float c2x = fbmTexGrad(q2 + vec2(8.0 / 200.0, 0.0), q2x, q2y);
        float c2z = fbmTexGrad(q2 + vec2(0.0, 8.0 / 200.0), q2x, q2y);
        farBump = (vec2(c1 - c1x, c1 - c1z) * 3.0 + vec2(c2 - c2x, c2 - c2z) * 10.0) * far;
        farAo = mix(1.0, clamp(0.6 + 0.7 * (c1 - 0.5) + 0.3 * (c2 - 0.5), 0.3, 1.0), far);
        farTone = (0.8 * (c1 - 0.5) + 0.5 * (c2 - 0.5)) * far;
    }

    vec3 nv = normalize(n + (vec3(cn.x, 0.0, cn.y) * 0.9 + vec3(leaf.x, 0.0, leaf.y) * 0.6) * detail +
                        vec3(farBump.x, 0.0, farBump.y));
    n = normalize(mix(n, nv, forest));
#ifdef CHEAP
    vec2 qb = p * (8.0 / 14.0);
    float b0 = fbmTex(qb);
    float bx = fbmTex(qb + vec2(0.06, 0.0));
    float bz = fbmTex(qb + vec2(0.0, 0.06));
    if (px < 3.0) n = normalize(n + vec3(b0 - bx, 0.0, b0 - bz) * (1.0 - smoothstep(0.8, 3.0, px)) * mix(5.0, 3.0, forest));
#endif

    // Albedo: forest and meadow.
    float tone = clamp(mix(nA, 0.25 + 0.5 * cn.w, 0.7 * detail) + 0.3 * clump + farTone, 0.0, 1.0);
    float wd = mix(cn.w, 0.5, under);
    float key0 = wd;
    float key1 = wd;
    if (wd > 0.9 && detail > 0.0) {
        float warm = warmAt(p, h);
        key0 = crownW(wd, P_JUNGLE, p, warm, slope);
        key1 = crownW(wd, P_BROAD, p, warm, slope);
    }
    vec3 green = fz.x * mix(crownAlbedo(0.5, tone), crownAlbedo(key0, tone), detail) +
                 fz.y * mix(foliageAlbedo(1, 0.5, tone), foliageAlbedo(1, key1, tone), detail) +
                 fz.z * mix(foliageAlbedo(2, 0.5, tone), foliageAlbedo(2, wd, tone), detail);
    if (fz.w > 0.0) green = mix(green, grassAlbedo(p, dpx, dpy) * (0.9 + 0.2 * clump), fz.w);

    // Rock and soil.
    // The layers run at the drawn height, so that they lie level on the mesh also where it is off
    // the ground (the face of a wall between its vertices).
    float hl = world.y;
    vec2 sa = vec2(p.x + p.y, 6.0 * hl) * (8.0 / 256.0);
    vec2 sb = vec2(4.0 * (p.x - p.y), 0.5 * hl) * (8.0 / 256.0);
    vec2 sax = dFdx(sa), say = dFdy(sa), sbx = dFdx(sb), sby = dFdy(sb);
    float strata = 0.5;
    if (veg < 0.999) strata = 0.6 * fbmTexGrad(sa, sax, say) + 0.4 * fbmTexGrad(sb, sbx, sby);
    vec3 rock = mix(vec3(0.030, 0.028, 0.024), vec3(0.070, 0.062, 0.050), strata);
    rock = mix(rock, vec3(0.025, 0.040, 0.012), 0.6 * smoothstep(0.5, 0.8, nA));
    rock = mix(rock, vec3(0.018, 0.024, 0.012) * (0.7 + 0.6 * nB), 0.7 * (1.0 - smoothstep(0.45, 0.65, slope)));
    vec3 soil = mix(vec3(0.050, 0.030, 0.019), vec3(0.074, 0.048, 0.032), strata) * (0.8 + 0.4 * nB);
    soil = mix(soil, vec3(0.040, 0.036, 0.030), 0.6 * smoothstep(0.55, 0.75, nB));
    rock = mix(rock, soil, smoothstep(0.0, 0.4, slide));
    float wallAmt = 0.0, la = 0.5, lb = 0.5;
#ifndef CHEAP
    // Cliff walls: horizontal bands and vertical streaks along the wall. The bands are layers some
    // metres thick that run level for a hundred metres and more, with a slight dip; their
    // coordinate along the wall comes from the ground plan, because the wall's own direction turns
    // with every flute, and p . t jumps by metres between pixels far from the origin.
    wallAmt = smoothstep(0.45, 0.75, slope) * (1.0 - forest);
    vec2 tw = normalize(vec2(-n.z, n.x) + 1e-6);
    float u = dot(p, tw);
    vec2 wa = vec2(hl * (8.0 / 80.0) + (p.x + p.y) * (8.0 / 6000.0), (p.x - p.y) * (8.0 / 3000.0));
    vec2 wb = vec2(u, hl * (8.0 / 150.0));
    vec2 wax = dFdx(wa), way = dFdy(wa), wbx = dFdx(wb), wby = dFdy(wb);
    if (wallAmt > 0.0) {
        la = fbmTexGrad(wa, wax, way);
        lb = fbmTexGrad(wb, wbx, wby);
        float dla = la - fbmTexGrad(wa + vec2(0.08, 0.0), wax, way);
        float dlb = lb - fbmTexGrad(wb + vec2(0.1, 0.0), wbx, wby);
        n = normalize(n + (vec3(0.0, -5.0 * dla, 0.0) + vec3(tw.x, 0.0, tw.y) * (-3.0 * dlb)) * wallAmt);
        rock *= mix(1.0, 0.6 + 0.6 * la + 0.4 * (lb - 0.5), wallAmt);
    }
#endif

    // Mud on the banks, then plazas and trails.
    vec3 mud = mix(vec3(0.026, 0.023, 0.018), vec3(0.046, 0.042, 0.033), smoothstep(0.0, 0.8, hw));
    mud = mix(mud, vec3(0.022, 0.032, 0.012), 0.7 * smoothstep(0.5, 0.7, nA));
    vec3 albedo = mix(mix(rock, mud, bank), green, veg);
    if (plaza > 0.75) {
        float paving = fbmTexGrad(p * (8.0 / 16.0), dpx * (8.0 / 16.0), dpy * (8.0 / 16.0));
        albedo = mix(albedo, vec3(0.085, 0.08, 0.066) * (0.8 + 0.4 * nB),
                     smoothstep(0.75, 1.0, plaza) * smoothstep(0.35, 0.6, nB + 0.25 * paving));
    }
    albedo = mix(albedo, mix(vec3(0.020, 0.028, 0.011), albedo, smoothstep(0.45, 0.65, nB)), trail * veg);
    float track = trail * smoothstep(0.4, 1.2, h) * (1.0 - smoothstep(0.8, 1.5, dp + 0.5 * sin(0.07 * p.y)));
    albedo = mix(albedo, vec3(0.060, 0.046, 0.032) * (0.8 + 0.4 * nB), track);

    // Light; the sun's shadow matters only where the sun lights or shines through.
    float diff = max(dot(n, uSunDir), 0.0);
    float ao = mix(1.0, mix(0.25, 1.0, smoothstep(0.0, 0.5, crown)) * (0.85 + 0.3 * clump) * farAo, forest);
    vec3 amb = skyAmbient() * (0.5 + 0.5 * n.y);
    float trans = pow(max(dot(normalize(world - uCamPos), uSunDir), 0.0), 4.0) * forest * 0.25;
    // With the sun low the air over the ground needs the shadow too, whichever way the ground faces.
    float air = 0.0;
    if (diff > 0.0 || trans > 0.0 || uSunset > 0.0) air = sunShadow(world + vec3(0.0, 2.5, 0.0), uShadowSteps);
    float sh = air * mix(1.0, selfShadow, forest);
    vec3 colour = albedo * (uSunCol * (diff * sh + trans * sh) + 0.9 * amb + bounceLight(n)) * ao;
    colour *= (1.0 - 0.7 * under * forest) * (1.0 - 0.35 * trail * (1.0 - smoothstep(0.0, 3.0, pc.z - dp)));

    // The painted canopy stands for crowns some twenty metres up: the air in front of it is the air
    // in front of their tops, as it is for the real trees, not the mist down on the ground.
    vec3 seen = world + vec3(0.0, forest * canopyLift(fz), 0.0);
    if (uDebugTerm != 0) {
        // Values 0..1: albedo times 8, the normal as 0.5 + 0.5 n, the mesh's height error in
        // metres / 10 in red, what the ray correction leaves of it in green, blue where it
        // corrected.
        int k = uDebugTerm;
        vec3 t = k == 1 ? vec3(slope) : k == 2 ? vec3(rockAmt) : k == 3 ? vec3(veg) : k == 4 ? vec3(forest) :
                 k == 5 ? vec3(strata) : k == 6 ? vec3(wallAmt) : k == 7 ? vec3(la) : k == 8 ? vec3(lb) :
                 k == 9 ? albedo * 8.0 : k == 10 ? 0.5 + 0.5 * n : k == 11 ? vec3(diff * sh) :
                 k == DEBUG_TERM_MIST ? vec3(mistAmount(seen)) :
                 k == DEBUG_TERM_FOG ? vec3(1.0 - exp(-opticalDepth(uCamPos, seen))) :
                 vec3(abs(meshOff) * 0.1, abs(residual) * 0.1, residual != meshOff ? 1.0 : 0.0);
        fragColor = vec4(debugGrey(t), 1.0);
        if (sliver) discard;
        return;
    }
#ifdef CHEAP
    fragColor = vec4(colour * vAerial.a + vAerial.rgb, 1.0);
#else
    fragColor = vec4(jungleMistLit(atmosphereLit(colour, seen, air), seen, air), 1.0);
#endif
    if (sliver) discard;
}
