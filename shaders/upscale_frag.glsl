// Upscale: stretches the low-resolution composite to the output and adds the film grain. Built
// with SMOOTH_EDGES (presets without multisampling) it smooths the edges on the way: where the
// source has a sharp local contrast, the edge's direction and the pixel's place between the ends
// of its stair step decide how far across the edge the source is read, so that the steps become
// ramps that keep still as an edge moves by less than a source pixel.
in vec2 vUv;
uniform sampler2D uSrc;
uniform float uTime;
uniform vec2 uPixelOffset;  // the output's lower-left pixel in the whole picture
layout(location = 0) out vec4 fragColor;

float hash12(vec2 p)
{
    vec3 p3 = fract(vec3(p.x, p.y, p.x) * 0.1031);
    p3 += dot(p3, p3.yzx + 33.33);
    return fract((p3.x + p3.y) * p3.z);
}

#ifdef SMOOTH_EDGES
// Contrast below which nothing is smoothed: a share of the brightest neighbour, and a floor for
// dark places. SUBPIXEL: how much a lone pixel that stands out of its 3 x 3 is blended away.
const float EDGE_SHARE = 0.166;
const float EDGE_FLOOR = 0.0625;
const float SUBPIXEL = 0.75;
const int SEARCH_STEPS = 8;

float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
float lumaAt(vec2 uv) { return luma(texture(uSrc, uv).rgb); }

vec3 smoothEdges(vec2 uv, vec2 texel)
{
    vec3 centre = texture(uSrc, uv).rgb;
    float m = luma(centre);
    float n = lumaAt(uv + vec2(0.0, texel.y)), s = lumaAt(uv - vec2(0.0, texel.y));
    float e = lumaAt(uv + vec2(texel.x, 0.0)), w = lumaAt(uv - vec2(texel.x, 0.0));
    float hi = max(m, max(max(n, s), max(e, w)));
    float lo = min(m, min(min(n, s), min(e, w)));
    float range = hi - lo;
    if (range < max(EDGE_FLOOR, EDGE_SHARE * hi)) return centre;

    float ne = lumaAt(uv + texel), sw = lumaAt(uv - texel);
    float nw = lumaAt(uv + vec2(-texel.x, texel.y)), se = lumaAt(uv + vec2(texel.x, -texel.y));
    // A pixel unlike all its neighbours (a thin line, a lone speck) is blended towards them.
    float mean = (2.0 * (n + s + e + w) + ne + nw + se + sw) / 12.0;
    float lone = smoothstep(0.0, 1.0, clamp(abs(mean - m) / range, 0.0, 1.0));
    lone = lone * lone * SUBPIXEL;

    // The edge runs where the brightness changes least: along x when it changes along y.
    float acrossY = 2.0 * abs(n + s - 2.0 * m) + abs(ne + se - 2.0 * e) + abs(nw + sw - 2.0 * w);
    float acrossX = 2.0 * abs(e + w - 2.0 * m) + abs(ne + nw - 2.0 * n) + abs(se + sw - 2.0 * s);
    bool alongX = acrossY >= acrossX;
    float before = alongX ? s : w, after = alongX ? n : e;
    float stepAcross = alongX ? texel.y : texel.x;
    float gradient = abs(after - m), edgeLuma = 0.5 * (after + m);
    if (abs(before - m) > gradient) {
        gradient = abs(before - m);
        edgeLuma = 0.5 * (before + m);
        stepAcross = -stepAcross;
    }

    // Walk along the edge, half a pixel across it, both ways until the brightness leaves the edge's.
    vec2 along = alongX ? vec2(texel.x, 0.0) : vec2(0.0, texel.y);
    vec2 onEdge = uv + (alongX ? vec2(0.0, 0.5 * stepAcross) : vec2(0.5 * stepAcross, 0.0));
    vec2 back = onEdge - along, ahead = onEdge + along;
    float dBack = lumaAt(back) - edgeLuma, dAhead = lumaAt(ahead) - edgeLuma;
    float enough = 0.25 * gradient;
    for (int i = 0; i < SEARCH_STEPS; ++i) {
        bool doneBack = abs(dBack) >= enough, doneAhead = abs(dAhead) >= enough;
        if (doneBack && doneAhead) break;
        float stride = i < 3 ? 1.0 : i < 6 ? 2.0 : 4.0;
        if (!doneBack) {
            back -= along * stride;
            dBack = lumaAt(back) - edgeLuma;
        }
        if (!doneAhead) {
            ahead += along * stride;
            dAhead = lumaAt(ahead) - edgeLuma;
        }
    }
    float toBack = alongX ? uv.x - back.x : uv.y - back.y;
    float toAhead = alongX ? ahead.x - uv.x : ahead.y - uv.y;
    bool backNearer = toBack < toAhead;
    float shift = 0.5 - min(toBack, toAhead) / (toBack + toAhead);
    // Only the side of the step that the pixel lies on is moved: its end must turn the other way.
    bool darker = m < edgeLuma;
    if (((backNearer ? dBack : dAhead) < 0.0) == darker) shift = 0.0;
    shift = max(shift, lone);
    vec2 offset = alongX ? vec2(0.0, shift * stepAcross) : vec2(shift * stepAcross, 0.0);
    return texture(uSrc, uv + offset).rgb;
}
#endif

void main()
{
#ifdef SMOOTH_EDGES
    vec3 c = smoothEdges(vUv, 1.0 / vec2(textureSize(uSrc, 0)));
#else
    vec3 c = texture(uSrc, vUv).rgb;
#endif
    c += (hash12(gl_FragCoord.xy + uPixelOffset + 1000.0 * fract(uTime)) - 0.5) * (1.5 / 255.0);
    fragColor = vec4(c, 1.0);
}
