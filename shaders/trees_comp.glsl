// Tree placement: one invocation per cell of one kind's grid around the camera (ordinary trees in
// 8 m cells, giant umbrella trees in 16 m cells, understory plants in 4 m cells). Hashes, ground,
// water, slope, forest zones and the flight corridor decide whether the cell holds a plant and
// what it looks like; survivors are appended to the five instance lists that the indirect draws
// read. The tests run from cheapest to dearest, so most cells leave before the full-detail
// terrain and the shadow march. While asked for, the highest crown per 8 m cell is kept as well.
layout(local_size_x = 8, local_size_y = 8) in;

// Indexed indirect draw records, five values per list; the second is the instance count.
layout(std430, binding = 0) buffer Cmds { uint cmds[]; };
// Four vec4 per instance, list k from instance k * uCap.
layout(std430, binding = 1) writeonly buffer Inst { vec4 inst[]; };
// Bit patterns of the highest crown top per canopy cell (non-negative floats order as integers).
layout(std430, binding = 3) buffer Canopy { uint canopy[]; };

uniform ivec2 uCellMin;   // local cell of invocation (0, 0)
uniform int uCells;       // cells per side
uniform int uKind;        // 0 trees, 1 giants, 2 understory
uniform ivec2 uCanopyMin; // local canopy cell of the map's corner
uniform int uCanopyOn;
uniform vec3 uLodDist;    // near list, middle list, farthest tree (metres)
uniform float uGiantDist;
uniform float uUnderDist;
uniform float uPalmDist;
uniform int uCap;         // instances per list
uniform int uShadowSteps;

const int LIST_NEAR = 0;
const int LIST_MID = 1;
const int LIST_FAR = 2;
const int LIST_PLANTS = 3;
const int LIST_DISTANT = 4;

float r8(uint x, int s) { return svRnd(x, s); }

// The ground at the cell's point, then the slope samples at 5 and 14 m either side in x and z.
const vec2 GROUND_SAMPLES[9] = vec2[9](vec2(0.0), vec2(5.0, 0.0), vec2(-5.0, 0.0), vec2(0.0, 5.0), vec2(0.0, -5.0),
                                       vec2(14.0, 0.0), vec2(-14.0, 0.0), vec2(0.0, 14.0), vec2(0.0, -14.0));

// What a cell holds once it has passed every test but the last: where its crown marks the canopy,
// the sphere that must touch the view, where its sun visibility is taken, and the instance.
struct Plant {
    bool marks;
    vec3 mark;        // (radius, top, 0) for markCanopy
    vec4 sphere;      // centre and radius
    vec4 shadowAt;    // point and factor of the sun visibility
    int list;
    vec4 a, b, c, d;  // b.w is filled with the sun visibility
};

uniform mat4 uCullViewProj;  // the view widened by the turn margin: the lists serve later frames too
uniform float uCullMargin;   // metres the camera may move before the lists are placed again

bool outsideView(vec3 c, float r)
{
    r += uCullMargin;
    mat4 m = uCullViewProj;
    vec4 row0 = vec4(m[0][0], m[1][0], m[2][0], m[3][0]);
    vec4 row1 = vec4(m[0][1], m[1][1], m[2][1], m[3][1]);
    vec4 row3 = vec4(m[0][3], m[1][3], m[2][3], m[3][3]);
    vec4 planes[4] = vec4[4](row3 + row0, row3 - row0, row3 + row1, row3 - row1);
    for (int i = 0; i < 4; i++)
        if (dot(planes[i].xyz, c) + planes[i].w < -r * length(planes[i].xyz)) return true;
    return false;
}

// Crowns outside the grid leave it alone: a far tree must not pile its height onto the border.
void markCanopy(vec2 p, float r, float top)
{
    if (uCanopyOn == 0) return;
    ivec2 lo = ivec2(floor((p - r) / CANOPY_CELL)) - uCanopyMin;
    ivec2 hi = ivec2(floor((p + r) / CANOPY_CELL)) - uCanopyMin;
    lo = max(lo, ivec2(0));
    hi = min(hi, ivec2(CANOPY_N - 1));
    uint bits = floatBitsToUint(max(top, 0.0));
    for (int j = lo.y; j <= hi.y; j++)
        for (int i = lo.x; i <= hi.x; i++) atomicMax(canopy[j * CANOPY_N + i], bits);
}

// A full list keeps exactly uCap instances: the increment that overshot is taken back.
void emit(int list, vec4 a, vec4 b, vec4 c, vec4 d)
{
    uint slot = atomicAdd(cmds[list * 5 + 1], 1u);
    if (slot >= uint(uCap)) {
        atomicAdd(cmds[list * 5 + 1], 0xffffffffu);
        return;
    }
    int i = (list * uCap + int(slot)) * 4;
    inst[i] = a;
    inst[i + 1] = b;
    inst[i + 2] = c;
    inst[i + 3] = d;
}

// The tests of one cell. Every way that emits ends in the one tail of main (each copy of the
// terrain, the shadow march or the emit would cost the shader compiler dearly).
bool placeCell(ivec2 g, out vec2 p, out Plant pl)
{
    pl.marks = false;
    pl.mark = vec3(0.0);

    float CELL = uKind == 0 ? 8.0 : uKind == 1 ? 16.0 : 4.0;
    ivec2 cl = uCellMin + g;
    ivec2 wc = cl + uOriginBlk * (BLOCK / int(CELL));
    uint seed = uSeed + uint(900 + uKind);
    uint h = hashCell(wc, seed);
    uint h2 = hashCell(wc, seed + 77u);
    uint h3 = hashCell(wc, seed + 78u);
    uint h4 = hashCell(wc, seed + 79u);

    p = (vec2(cl) + vec2(r8(h, 0), r8(h, 8)) * 0.7 + 0.15) * CELL;
    float hd = distance(p, uCamPos.xz);
    float maxDist = uKind == 1 ? uGiantDist : uKind == 2 ? uUnderDist : uLodDist.z;
    if (hd > maxDist) return false;

    if (ruinClear(p) > (uKind == 2 ? 0.6 : 0.02)) return false;
    if (uKind == 1 && r8(h2, 0) > 0.1) return false;
    if (uCanopyOn == 0 && outsideView(vec3(p.x, max(cachedH(p), 0.0) + 30.0, p.y), 70.0)) return false;

    float hc = 0.0;
    float ground[9];
    for (int i = 0; i < 9; i++) {
        ground[i] = terrainH(p + GROUND_SAMPLES[i], i == 0 ? meshOct(p) : 6.0);
        if (i > 0) continue;
        // The first sample is the ground itself: the water tests come before the slope samples.
        hc = ground[0];
        if (hc < 0.9) return false;
        float hv;
        vec4 rill = sideStream(p, hv);
        if (rill.x < 4.5 && abs(hv - hc) < 2.5) return false;
        if (uFallCount > 0 && fallStream(p).x < 4.5) return false;
        if (lakeLevel(p) > -10000.0) return false;
    }
    float hx = ground[1] - ground[2];
    float hz = ground[3] - ground[4];
    float gx = ground[5] - ground[6];
    float gz = ground[7] - ground[8];
    float slope = max(1.0 - normalize(vec3(-hx, 10.0, -hz)).y, 1.0 - normalize(vec3(-gx, 28.0, -gz)).y);
    float nB = fbmTex(p * (8.0 / 128.0) + 5.3);
    vec2 fall = vec2(-hx, -hz);
    vec2 down = dot(fall, fall) > 0.0 ? normalize(fall) : vec2(0.0);
    vec2 bare = bareSlope(p, down, slope, 0.0);
    float rockAmt = smoothstep(0.5 - bare.x, 0.7 - bare.x, slope + (nB - 0.45) * 0.35);
    float veg = (1.0 - rockAmt) * smoothstep(0.9, 1.3, hc) * (1.0 - bare.y);
    if (veg < 0.3 + 0.3 * r8(h2, 8)) return false;
    float steep = smoothstep(0.12, 0.38, slope);
    if (r8(h3, 4) < 0.55 * steep) return false;

    vec4 fz = forestZones(p, hc, slope);
    float standH = 0.7 + 0.6 * smoothstep(0.3, 0.7, fbmTex(p * (8.0 / 512.0) + 9.1));
    float sl = riverDX(p.y);
    float rx = riverX(p.y);
    float ds = abs(p.x - rx) / sqrt(1.0 + sl * sl);
    float r = 0.55 + 0.4 * r8(h, 16);
    float rh = r8(h2, 16);
    bool meadow = r8(h4, 0) < fz.w;
    vec4 pc;
    float dp = pathDist(p, pc);
    bool onTrail = abs(pc.w - 1.0) < 0.5;

    if (uKind == 2) {
        if (meadow || fz.x < 0.5 || r8(h3, 0) > 0.55 || steep > 0.5) return false;
        bool palm = r8(h3, 8) < 0.25;
        float H = palm ? 1.8 + 2.2 * r8(h4, 8) : 0.25;
        float L = palm ? 1.8 + 0.9 * r8(h4, 16) : 1.0 + 1.3 * r8(h4, 16);
        if (dp - L < pc.z && (onTrail || hc + H + 0.4 * L > pc.y - PATH_CLEAR)) return false;
        vec3 c = vec3(p.x, hc + 0.5 * H + 0.2 * L, p.y);
        float fade = 1.0 - smoothstep(0.6 * uUnderDist, uUnderDist, distance(c, uCamPos));
        if (fade <= 0.01) return false;
        float s = mix(0.3, 1.0, fade);
        pl.sphere = vec4(c, H + L);
        pl.shadowAt = vec4(p.x, hc + H, p.y, 0.6);
        pl.list = LIST_PLANTS;
        pl.a = vec4(p.x, hc, p.y, H * s);
        pl.b = vec4(L * s, 0.0, uintBitsToFloat(h4), 0.0);
        pl.c = vec4(r8(h, 24), float(T_PALM), (palm ? 0.09 : 0.04) * s, 1.0);
        pl.d = vec4(fade, 0.0, 0.0, 0.0);
        return true;
    }

    if (uKind == 0) {
        float frond = 3.5 + 1.5 * r8(h3, 16);
        bool inCorridor = ds - 1.2 * frond < TREE_CORRIDOR;
        if (!meadow && hd < uPalmDist && hc < 7.0 && ds < TREE_CORRIDOR + 25.0 &&
            r8(h3, 0) < (inCorridor ? 0.5 : 0.35) * fz.x) {
            float H = 8.0 + 6.0 * r8(h3, 8);
            if (dp - 1.2 * frond < pc.z) H = min(H, pc.y - PATH_CLEAR - hc);
            vec3 c = vec3(p.x, hc + 0.6 * H, p.y);
            float fade = 1.0 - smoothstep(0.6 * uPalmDist, uPalmDist, distance(c, uCamPos));
            if (H >= 4.0 && fade > 0.01) {
                float lean = (0.12 + 0.18 * r8(h3, 24)) * H * (inCorridor ? 1.0 : 0.5);
                float s = mix(0.4, 1.0, fade);
                pl.marks = true;
                pl.mark = vec3(frond, hc + H * mix(0.4, 1.0, fade) + 1.0, 0.0);
                pl.sphere = vec4(c, 0.6 * H + frond);
                pl.shadowAt = vec4(p.x, hc + H, p.y, 1.0);
                pl.list = LIST_PLANTS;
                pl.a = vec4(p.x, hc, p.y, H * s);
                pl.b = vec4(frond * s, lean * s, uintBitsToFloat(h3), 0.0);
                pl.c = vec4(r8(h, 24), float(T_PALM), 0.17 * s, rx > p.x ? 1.0 : -1.0);
                pl.d = vec4(fade, 0.0, 0.0, 0.0);
                return true;
            }
        }
        if (!meadow) {
            float open = (1.0 - fz.x) * (0.15 + 0.45 * smoothstep(0.35, 0.65, fbmTex(p * (8.0 / 320.0) + 2.2)));
            if (r8(hashCell(wc, seed + 80u), 0) < open) return false;
        }
    }

    int type = T_ROUND;
    int palette = P_JUNGLE;
    float R, centre, tr;
    float squash = 0.85;
    float bottom = 1.0;
    float lump = 1.0;
    if (uKind == 1) {
        float grove = smoothstep(0.35, 0.7, fbmTex(p * (8.0 / 700.0) + 4.4));
        if (meadow || steep > 0.15 || r8(h2, 0) > fz.x * (0.015 + 0.085 * grove)) return false;
        type = T_UMBRELLA;
        R = (0.75 + 0.45 * r) * CELL * 0.8;
        centre = 32.0 + 24.0 * rh;
        squash = 0.55;
        bottom = 0.55;
        lump = 1.5;
        tr = 1.4 + 0.08 * R;
    } else {
        float u = r8(h4, 16);
        palette = u < fz.x ? P_JUNGLE : u < fz.x + fz.y ? P_BROAD : P_CONIFER;
        float e = r8(h4, 8);
        bool solitary = false;
        bool shrub = false;
        if (meadow) {
            if (e < 0.03) solitary = true;
            else if (e < 0.06 + 0.45 * (1.0 - fz.w)) shrub = true;
            else return false;
        }
        if (r8(h3, 12) < 0.6 * steep) shrub = true;
        if (shrub) {
            type = T_SHRUB;
            palette = P_SHRUB;
            R = 1.0 + 1.6 * rh;
            centre = 0.45 * R;
            squash = 0.7;
            bottom = 0.5;
            lump = 0.8;
            tr = 0.0;
        } else if (palette == P_CONIFER) {
            type = T_CONE;
            float hh = (8.0 + 5.0 * rh) * standH * (solitary ? 1.2 : 1.0);
            R = 2.4 + 1.8 * r;
            centre = 2.5 + hh;
            squash = hh / R;
            lump = 0.3;
            tr = 0.25 + 0.04 * hh;
        } else if (palette == P_BROAD) {
            R = r * CELL * 0.85;
            centre = (9.0 + 6.0 * rh) * standH;
            squash = 1.0;
            bottom = 0.85;
            lump = 0.85;
            if (solitary) {
                R = 6.0 + 3.0 * rh;
                centre = 9.0 + 4.0 * rh;
                squash = 0.85;
                lump = 0.7;
            }
            tr = 0.2 + 0.06 * R;
        } else {
            R = 1.15 * r * CELL;
            centre = (14.0 + 16.0 * rh * rh) * standH;
            squash = 0.65 + 0.35 * r8(h3, 20);
            if (solitary) {
                palette = P_BROAD;
                R = 6.0 + 3.0 * rh;
                centre = 9.0 + 4.0 * rh;
                lump = 0.7;
            }
            tr = 0.25 + 0.07 * R;
        }
        if (!solitary && !shrub && r8(h4, 24) < (palette == P_JUNGLE ? 0.3 : 0.15) + steep) {
            float k = (0.45 + 0.2 * r8(h3, 8)) * mix(1.0, 0.8, steep);
            R *= k;
            tr *= k;
            centre = type == T_CONE ? 1.5 + (centre - 2.5) * k : centre * k;
        }
    }

    float top = centre + crownTop(type, R, squash);
    float allowed = pc.y - PATH_CLEAR - hc;
    if (dp - crownSide(type, R, centre) < pc.z && (top > allowed || onTrail)) {
        if (uKind == 1) {
            // Giants may arch over the corridor when their trunks stand clear and the crown is high.
            if (dp - 2.4 * tr - 3.0 < pc.z || hc + centre - 1.35 * R * squash * bottom < pc.y + 7.0) return false;
        } else {
            if (onTrail) return false;
            float k = allowed / top;
            if (k < 0.25) return false;
            R *= k;
            centre *= k;
            tr *= k;
        }
    }

    vec3 c = vec3(p.x, hc + centre, p.y);
    float dist = distance(c, uCamPos);
    float fade = 1.0 - smoothstep(0.6 * maxDist, maxDist, dist);
    if (fade <= 0.01) return false;
    float s = mix(0.4, 1.0, fade);
    R *= s;
    centre *= s;
    tr *= s;

    float side = crownSide(type, R, centre);
    pl.marks = true;
    pl.mark = vec3(side, hc + centre + crownTop(type, R, squash), 0.0);
    pl.sphere = vec4(p.x, hc + 0.5 * centre, p.y, centre + side);
    pl.shadowAt = vec4(p.x, hc + centre + 0.5 * R * squash, p.y, 1.0);
    float w = float(h >> 24) / 255.0;
    if (w > 0.9) w = crownW(w, palette, p, warmAt(p, hc), slope);
    // Small on the screen: a lighter mesh, whatever the distance lists say.
    float px = crownPixels(R, squash, dist);
    pl.list = px < TREE_FAR_PX ? LIST_DISTANT : px < TREE_DETAIL_PX ? LIST_FAR
            : dist < uLodDist.x ? LIST_NEAR : dist < uLodDist.y ? LIST_MID : LIST_FAR;
    pl.a = vec4(p.x, hc, p.y, centre);
    pl.b = vec4(R, squash, uintBitsToFloat(h2), 0.0);
    pl.c = vec4(w, float(type), tr, bottom);
    // Where the painted canopy stands over the foot, as the terrain paints it: below it a far
    // tree's bark takes the canopy's look, and the far tree takes the canopy's air.
    pl.d = vec4(fade, float(palette), lump, veg * (1.0 - fz.w) * canopyLift(fz));
    return true;
}

void main()
{
    ivec2 g = ivec2(gl_GlobalInvocationID.xy);
    if (g.x >= uCells || g.y >= uCells) return;
    vec2 p;
    Plant pl;
    if (!placeCell(g, p, pl)) return;
    // Crowns mark the canopy before the view test: the flight needs the trees behind it too.
    if (pl.marks) markCanopy(p, pl.mark.x, pl.mark.y);
    if (outsideView(pl.sphere.xyz, pl.sphere.w)) return;
    pl.b.w = pl.shadowAt.w * sunShadow(pl.shadowAt.xyz, uShadowSteps);
    emit(pl.list, pl.a, pl.b, pl.c, pl.d);
}
