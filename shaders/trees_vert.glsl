// Tree drawing vertex stage: bends one vertex of a unit mesh (trunk ring, crown direction, frond,
// vine or branch ring, told apart by aPos.w) into the plant that its instance describes.
layout(location = 0) in vec4 aPos;
layout(std430, binding = 1) readonly buffer Inst { vec4 inst[]; };

uniform vec2 uLodFade;      // near and middle list distances (metres)
uniform int uInstBase;      // first instance of the list drawn
uniform int uRoughNormal;   // crown normals from the sphere direction
uniform int uVertexAerial;  // fog and mist per vertex
uniform int uMeshDetail;    // what the list's mesh carries: 2 detailed, 1 far, 0 cheap far
uniform float uTreeDist;    // metres to which ordinary trees stand; 0: no canopy of real trees

out vec3 vWorld;
out vec3 vNormal;
out float vAo;
out float vTone;
out float vSun;
out vec2 vFrond;            // fronds: (t along, side); bark: (height above the foot, 0)
flat out vec4 vKind;        // (part, type, palette, rv.w); vines have type 5
flat out vec2 vKey;         // (colour key, distance fade)
flat out float vCut;        // metres over the foot below which the bark takes the canopy's look
out vec4 vAerial;
out vec3 vAirAt;            // where the air in front of the point is taken

const float PI = 3.14159265;
const float T_VINE = 5.0;

uint hash13u(vec3 p)
{
    uvec3 q = uvec3(ivec3(floor(p)) + 1024);
    uint h = (q.x * 0x8da6b343u) ^ (q.y * 0xd8163841u) ^ (q.z * 0xcb1ab31fu);
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    return h;
}

float hash13(vec3 p) { return float(hash13u(p) & 0xffffu) / 65535.0; }

float vnoise(vec3 p)
{
    vec3 i = floor(p);
    vec3 f = p - i;
    vec3 u = f * f * (3.0 - 2.0 * f);
    float a = hash13(i), b = hash13(i + vec3(1, 0, 0)), c = hash13(i + vec3(0, 1, 0)), d = hash13(i + vec3(1, 1, 0));
    float e = hash13(i + vec3(0, 0, 1)), f1 = hash13(i + vec3(1, 0, 1)), g = hash13(i + vec3(0, 1, 1)),
          k = hash13(i + vec3(1, 1, 1));
    return mix(mix(mix(a, b, u.x), mix(c, d, u.x), u.y), mix(mix(e, f1, u.x), mix(g, k, u.x), u.y), u.z);
}

// The crown's shape, shared by the surface point and its two neighbours for the normal.
struct Crown {
    int type;
    float R, squash, bottom;
    vec3 amp;
    vec3 o;
    vec3 scale;   // (sx, y factor of the upper half, 1 / sx)
    float coneExp, tiers;
    vec3 lobes[6];
};

// The crown's noise terms for direction d: cones use one (3 d + o); the others three octaves
// (1.4, 2.8 and 5.5 d) and umbrellas a fourth for the top (4 d). One call site of the noise keeps
// the stage small enough to compile quickly.
vec4 crownNoise(Crown cr, vec3 d)
{
    vec4 n = vec4(0.5);
    int count = cr.type == T_CONE ? 1 : cr.type == T_UMBRELLA ? 4 : 3;
    for (int k = 0; k < count; k++) {
        // An octave without amplitude (faded with distance or screen size) adds nothing.
        if ((k == 1 && cr.amp.y == 0.0) || (k == 2 && cr.amp.z == 0.0)) continue;
        vec3 q = k == 0 ? (cr.type == T_CONE ? 3.0 : 1.4) * d + cr.o
               : k == 1 ? 2.8 * d + cr.o.yzx
               : k == 2 ? 5.5 * d + cr.o.zxy : 4.0 * d + cr.o.zxy;
        n[k] = vnoise(q);
    }
    return n;
}

// Corner k of the icosahedron the crowns are subdivided from, as the mesh builder orders them.
vec3 icosahedronCorner(int k)
{
    const float g = 1.618034;
    const vec3 corners[12] = vec3[12](vec3(-1, g, 0), vec3(1, g, 0), vec3(-1, -g, 0), vec3(1, -g, 0), vec3(0, -1, g),
                                      vec3(0, 1, g), vec3(0, -1, -g), vec3(0, 1, -g), vec3(g, 0, -1), vec3(g, 0, 1),
                                      vec3(-g, 0, -1), vec3(-g, 0, 1));
    return normalize(corners[k]);
}

vec3 crownPoint(Crown cr, vec3 d, out float rr)
{
    vec3 q;
    vec4 n = crownNoise(cr, d);
    if (cr.type == T_CONE) {
        float t = d.y * 0.5 + 0.5;
        float f = pow(1.0 - t, cr.coneExp) * smoothstep(0.0, 0.18, t) *
                  (1.0 - 0.3 * cr.amp.y * pow(fract(t * cr.tiers + cr.o.x), 1.5)) *
                  (1.0 + 0.5 * cr.amp.x * (n.x - 0.5));
        vec2 around = length(d.xz) > 1e-5 ? normalize(d.xz) : vec2(0.0);
        q = vec3(around.x * cr.R * f, (2.0 * t - 1.0) * cr.R * cr.squash, around.y * cr.R * f);
        rr = 1.0;
    } else {
        rr = 1.0 + cr.amp.x * (n.x - 0.5) + cr.amp.y * (n.y - 0.5) + cr.amp.z * (n.z - 0.5);
        if (cr.type == T_UMBRELLA) {
            float theta = atan(d.z, d.x);
            float lobes = 1.0 + 0.2 * sin(5.0 * theta + cr.o.x) + 0.1 * sin(9.0 * theta + cr.o.y);
            float top = d.y > 0.0 ? 1.0 + 0.6 * (n.w - 0.5) * d.y : cr.bottom;
            q = vec3(d.x * cr.R * lobes * rr, d.y * cr.R * cr.squash * top * rr, d.z * cr.R * lobes * rr);
        } else {
            float lobe = 0.0;
            for (int k = 0; k < 6; k++) lobe = max(lobe, pow(max(dot(d, cr.lobes[k]), 0.0), 8.0));
            rr *= 0.84 + 0.34 * lobe * cr.amp.x / 0.55;
            q = d * rr * vec3(cr.R, cr.R * cr.squash * (d.y > 0.0 ? 1.0 : cr.bottom), cr.R);
        }
    }
    return q * vec3(cr.scale.x, d.y > 0.0 ? cr.scale.y : 1.0, cr.scale.z);
}

void main()
{
    int i = (uInstBase + gl_InstanceID) * 4;
    vec4 a = inst[i];
    vec4 b = inst[i + 1];
    vec4 c = inst[i + 2];
    vec4 e = inst[i + 3];
    uint h = floatBitsToUint(b.z);
    int type = int(round(c.y));
    float R = b.x;
    float centre = a.w;
    float part = aPos.w;

    float ang = float(h & 1023u) * (2.0 * PI / 1024.0);
    uint gh = h * 0x9E3779B1u;
    gh ^= gh >> 15;
    gh *= 0x85EBCA77u;
    gh ^= gh >> 13;
    gh *= 0xC2B2AE3Du;
    gh ^= gh >> 16;
    vec4 rv = vec4(float(gh & 255u), float((gh >> 8) & 255u), float((gh >> 16) & 255u), float(gh >> 24)) / 255.0;
    bool leafy = type == T_ROUND || type == T_UMBRELLA || type == T_SHRUB;
    vec2 cOff = (rv.xy - 0.5) * R * (leafy ? 0.3 : 0.08);
    float sx = leafy ? 0.86 + 0.28 * rv.z : 1.0;
    float lean = (float((h >> 10) & 255u) / 255.0 - 0.5) * (type == T_UMBRELLA ? 0.08 : 0.25) * centre;
    if (type == T_CONE) lean = 0.0;

    vec3 pos = vec3(0.0);
    vec3 nrm = vec3(0.0, 1.0, 0.0);
    float ao = 1.0;
    float tone = clamp(0.25 + 0.5 * c.x + (float(h >> 24) / 255.0 - 0.5) * 0.3, 0.0, 1.0);
    float sun = b.w;
    float outPart = 0.0;
    float outType = float(type);
    vec2 frond = vec2(0.0);
    bool hidden = false;
    bool rotate = true;
    // Crown noise, vines and branches that a lighter mesh lacks fade out as the tree nears the
    // screen size at which it moves to that mesh.
    vec3 crownAt = vec3(a.x + lean + cOff.x, a.y + centre, a.z + cOff.y);
    float px = crownPixels(R, b.y, distance(crownAt, uCamPos));
    float detailed = uMeshDetail >= 2 ? smoothstep(TREE_DETAIL_PX, 1.5 * TREE_DETAIL_PX, px) : 0.0;
    float farDetail = uMeshDetail >= 1 ? smoothstep(TREE_FAR_PX, 1.5 * TREE_FAR_PX, px) : 0.0;
    // Beyond the ordinary trees' reach the painted canopy stands for them, e.w metres over the
    // ground (as they fade out, it takes over): a far tree is seen standing in it, so below that
    // height its trunk looks like the canopy, and it takes its air from there, as the painted
    // crowns around it do. (Cut away instead, the trunk would leave its crown floating over a
    // crest against the sky.)
    float lift = e.w;
    float far = uTreeDist > 0.0 ? smoothstep(0.6 * uTreeDist, uTreeDist, distance(a.xyz + vec3(0.0, lift, 0.0), uCamPos)) : 0.0;
    bool facing = false;    // vines: widened towards the camera after the rotation
    float vineWidth = 0.0;
    float vineT = 0.0;

    if (type == T_PALM) {
        rotate = false;
        float H = a.w;
        float L = b.x;
        float palmLean = c.w * b.y;
        if (part < 0.5) {
            float y = aPos.y;
            float r = c.z * (1.0 - 0.3 * y) * mix(1.7, 1.0, smoothstep(0.0, 0.1, y));
            pos = vec3(aPos.x * r + palmLean * y * y, mix(-1.0, H, y), aPos.z * r);
            nrm = normalize(vec3(aPos.x, 0.0, aPos.z));
            frond = vec2(pos.y, 0.0);
        } else if (part > 1.5 && part < 2.5) {
            int k = int(aPos.x);
            float t = aPos.y;
            float side = aPos.z;
            uint hk = h >> uint((3 * k) % 24);
            float phi = (float(k) + float(hk & 7u) / 14.0) * (2.0 * PI / 9.0) + ang;
            float droop = 0.6 + 0.7 * float((hk >> 3) & 7u) / 7.0;
            vec3 dir = vec3(cos(phi), 0.0, sin(phi));
            vec3 perp = vec3(-sin(phi), 0.0, cos(phi));
            float width = 0.2 * L * sin(PI * pow(t, 0.7));
            vec3 base = vec3(palmLean, H, 0.0);
            pos = base + dir * L * t + vec3(0.0, L * (0.35 * t - 0.8 * droop * t * t) - 0.35 * abs(side) * width, 0.0) +
                  perp * side * width;
            // The leaf's slope along its length and its fold across give the normal.
            vec3 along = dir * L + vec3(0.0, L * (0.35 - 1.6 * droop * t), 0.0);
            vec3 across = perp - vec3(0.0, 0.35 * sign(side), 0.0) * (side == 0.0 ? 0.0 : 1.0);
            nrm = normalize(cross(across, along));
            if (nrm.y < 0.0) nrm = -nrm;
            outPart = 2.0;
            frond = vec2(t, side);
        } else {
            hidden = true;
        }
    } else if (part < 0.5) {
        float y = aPos.y;
        float tr = c.z * (0.75 + 0.5 * rv.w) * (1.0 - 0.45 * y) *
                   mix(type == T_CONE ? 1.3 : 2.2, 1.0, smoothstep(0.0, 0.2, y));
        float bendK = type == T_CONE ? 0.01 : type == T_UMBRELLA ? 0.025 : 0.02 + 0.07 * rv.y;
        float bend = bendK * centre * sin(PI * y);
        vec2 bendDir = vec2(cos(2.0 * PI * rv.x), sin(2.0 * PI * rv.x));
        pos = vec3(aPos.x * tr + y * lean + y * cOff.x + bend * bendDir.x, mix(-2.0, centre, y),
                   aPos.z * tr + y * cOff.y + bend * bendDir.y);
        nrm = normalize(vec3(aPos.x, 0.0, aPos.z));
        frond = vec2(pos.y, 0.0);
        if (tr <= 0.0) hidden = true;
    } else if (part <= 1.5) {
        Crown cr;
        cr.type = type;
        cr.R = R;
        cr.squash = b.y;
        cr.bottom = c.w;
        float dc = distance(crownAt, uCamPos);
        float L0 = max(uLodFade.x, 1.0), L1 = max(uLodFade.y, 1.0);
        float f0 = (1.0 - smoothstep(0.5 * L0, 0.95 * L0, dc)) * detailed;
        float f1 = (1.0 - smoothstep(0.45 * L1, 0.95 * L1, dc)) * farDetail;
        cr.amp = type == T_CONE ? vec3(e.z, f1, 0.0) : vec3(0.55, 0.25 * f1, 0.12 * f0) * e.z;
        if (leafy) cr.amp.x = min(cr.amp.x * (0.95 + 0.6 * rv.y), 0.55);
        cr.o = vec3(float((h >> 10) & 255u), float((h >> 18) & 255u), float(h >> 26)) * 0.37;
        float yf = type == T_ROUND && e.y < 0.5 && rv.w < 0.12 ? 0.75 : 1.0;
        cr.scale = vec3(sx, yf, 1.0 / sx);
        cr.coneExp = 0.65 + 0.55 * rv.z;
        cr.tiers = 4.0 + floor(4.0 * rv.w);
        for (int k = 0; k < 6; k++) {
            if (type != T_ROUND && type != T_SHRUB) break;  // only round crowns and shrubs have lobes
            float fk = float(k);
            cr.lobes[k] = normalize(vec3(hash13(1.7 * cr.o + 13.1 * fk) - 0.5, 0.9 * hash13(2.3 * cr.o + 7.7 * fk + 31.0) - 0.2,
                                         hash13(3.1 * cr.o + 5.3 * fk + 57.0) - 0.5));
        }
        vec3 d = normalize(aPos.xyz);
        // A crown of the cheap far mesh folds onto the icosahedron when it is small on the screen
        // (each vertex onto the corner its part value names), over half its threshold again
        // above it; folded whole, three of every four triangles have no area and cost nothing
        // to rasterize.
        int corner = int(round((part - 1.0) * 64.0)) - 1;
        // An umbrella's lobes reach out to about 1.7 radii, flat, where folding shows most.
        float foldPx = type == T_UMBRELLA ? 1.7 * px : px;
        float fold = corner >= 0 ? 1.0 - smoothstep(TREE_FOLD_PX, 1.5 * TREE_FOLD_PX, foldPx) : 0.0;
        if (fold >= 1.0) d = icosahedronCorner(corner);
        else if (fold > 0.0) d = normalize(mix(d, icosahedronCorner(corner), fold));
        // The surface point, and for the normal two neighbours tilted along the tangents.
        vec3 t1 = normalize(abs(d.y) < 0.99 ? cross(d, vec3(0.0, 1.0, 0.0)) : cross(d, vec3(1.0, 0.0, 0.0)));
        vec3 t2 = cross(d, t1);
        vec3 dirs[3] = vec3[3](d, normalize(d + 0.08 * t1), normalize(d + 0.08 * t2));
        vec3 pts[3];
        float rrs[3];
        int points = uRoughNormal != 0 ? 1 : 3;
        for (int k = 0; k < points; k++) pts[k] = crownPoint(cr, dirs[k], rrs[k]);
        vec3 q = pts[0];
        float rr = rrs[0];
        if (uRoughNormal != 0) {
            float ys = type == T_CONE ? 0.6 : max(cr.squash, 0.3);
            nrm = normalize(d / (cr.scale * vec3(1.0, ys, 1.0)));
        } else {
            nrm = normalize(cross(pts[1] - q, pts[2] - q));
            if (dot(nrm, d) < 0.0) nrm = -nrm;
        }
        pos = q + vec3(lean + cOff.x, centre, cOff.y);
        ao = type == T_CONE ? mix(0.4, 1.0, d.y * 0.5 + 0.5)
                            : mix(0.35, 1.0, smoothstep(-0.7, 0.8, d.y)) * clamp(0.85 + 1.4 * (rr - 1.0), 0.3, 1.15);
        outPart = 1.0;
    } else if (part <= 2.5) {
        hidden = true;  // fronds belong to palms only
    } else if (part <= 3.5) {
        int vine = int(aPos.x);
        float t = aPos.y;
        uint hk = h >> uint((4 * vine) % 24);
        vec3 crownC = vec3(a.x + cOff.x, a.y + centre, a.z + cOff.y);
        vineWidth = 0.16 * (1.0 - smoothstep(0.4 * uLodFade.x, 0.9 * uLodFade.x, distance(crownC, uCamPos))) * detailed;
        if (type != T_UMBRELLA || vineWidth <= 0.0 || (hk & 3u) == 0u) {
            hidden = true;
        } else {
            float phi = (float(vine) + float(hk & 15u) / 16.0) * (2.0 * PI / 6.0);
            float rho = R * (0.35 + 0.45 * float((hk >> 4) & 15u) / 15.0);
            float len = centre * (0.25 + 0.4 * float((hk >> 8) & 15u) / 15.0);
            vec3 top = vec3(cos(phi) * rho * sx + cOff.x, centre - 0.6 * R * b.y * c.w, sin(phi) * rho / sx + cOff.y);
            float sway = 0.6 * t * t * sin(0.7 * uTime + 1.9 * float(vine));
            pos = top + vec3(cos(phi) * (0.6 * sin(3.0 * t) + sway), -len * t, sin(phi) * (0.6 * sin(3.0 * t) - sway));
            facing = true;
            vineT = aPos.z * (1.0 - 0.4 * t);
            tone = 0.5;
            sun = 0.5 * b.w;
            outType = T_VINE;
            frond = vec2(pos.y, 0.0);
        }
    } else {
        int k = int(part - 4.0 + 0.5);
        if ((type != T_ROUND && type != T_UMBRELLA) || (k == 3 && rv.x < 0.5) || detailed <= 0.0) {
            hidden = true;
        } else {
            float under = R * b.y * c.w;
            float y0 = clamp(1.0 - (1.25 * under + 1.5) / max(centre, 1.0) - 0.08 * float(k), 0.25, 0.9);
            float phi = (float(k) + 0.6 * rv.z) * PI * 0.5 + 3.0 * rv.y;
            vec3 s0 = vec3(y0 * (lean + cOff.x), mix(-2.0, centre, y0), y0 * cOff.y);
            vec3 s1 = vec3(lean + cOff.x + cos(phi) * 0.55 * R * sx, centre - 0.35 * under, cOff.y + sin(phi) * 0.55 * R / sx);
            float t = aPos.y;
            float radius = c.z * (0.75 + 0.5 * rv.w) * (0.55 - 0.3 * t) * (type == T_UMBRELLA ? 0.8 : 1.0) * detailed;
            vec3 T = normalize(s1 - s0);
            vec3 U = normalize(cross(T, vec3(0.0, 1.0, 0.0)));
            vec3 V = cross(U, T);
            vec3 ring = U * aPos.x + V * aPos.z;
            pos = mix(s0, s1, t) + vec3(0.0, 0.12 * length(s1 - s0) * sin(PI * t), 0.0) + ring * radius;
            nrm = ring;
            tone = clamp(0.25 + 0.5 * c.x, 0.0, 1.0);
            sun = 0.8 * b.w;
            frond = vec2(pos.y, 0.0);
        }
    }

    if (hidden) {
        gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
        return;
    }
    if (rotate) {
        float ca = cos(ang), sa = sin(ang);
        pos = vec3(ca * pos.x - sa * pos.z, pos.y, sa * pos.x + ca * pos.z);
        nrm = vec3(ca * nrm.x - sa * nrm.z, nrm.y, sa * nrm.x + ca * nrm.z);
    }
    vec3 world = a.xyz + pos;
    if (facing) {
        // A vine is a ribbon turned to the viewer.
        vec3 view = normalize(world - uCamPos);
        vec3 across = normalize(cross(vec3(0.0, 1.0, 0.0), view) + vec3(1e-5, 0.0, 0.0));
        world += across * vineT * vineWidth;
        nrm = -view;
    }
    vWorld = world;
    vNormal = nrm;
    vAo = ao;
    vTone = tone;
    vSun = sun;
    vFrond = frond;
    vKind = vec4(outPart, outType, e.y, rv.w);
    vKey = vec2(c.x, e.x);
    vCut = lift * far;
    // Only where a canopy is painted around it: a tree in a meadow keeps its own air.
    vec3 airAt = vec3(world.x, mix(world.y, a.y + lift, far * smoothstep(0.0, 8.0, lift)), world.z);
    vAirAt = airAt;
    vAerial = uVertexAerial != 0 ? aerial(airAt) : vec4(0.0, 0.0, 0.0, 1.0);
    gl_Position = uViewProj * vec4(world, 1.0);
}
