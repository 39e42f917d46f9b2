// Clock overlay: four seven-segment digits and a colon in five cells, white with a dark rim, so
// that the time reads over a bright sky as well as over a dark forest.
in vec2 vUv;
uniform ivec4 uDigits;
uniform float uDim;  // brightness of the digits, 1 full (dimmed at night)
layout(location = 0) out vec4 fragColor;

// Segments: bit 0 top, 1 upper right, 2 lower right, 3 bottom, 4 lower left, 5 upper left, 6 middle.
const int SEGMENT_MASKS[10] = int[10](0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F);
const vec2 SEGMENT_CENTRES[7] = vec2[7](vec2(0.30, 0.08), vec2(0.50, 0.29), vec2(0.50, 0.71), vec2(0.30, 0.92),
                                        vec2(0.10, 0.71), vec2(0.10, 0.29), vec2(0.30, 0.50));
const vec2 SEGMENT_HALVES[7] = vec2[7](vec2(0.17, 0.05), vec2(0.05, 0.17), vec2(0.05, 0.17), vec2(0.17, 0.05),
                                       vec2(0.05, 0.17), vec2(0.05, 0.17), vec2(0.17, 0.05));

float boxDistance(vec2 p, vec2 centre, vec2 halfSize)
{
    vec2 d = abs(p - centre) - halfSize;
    return length(max(d, 0.0)) + min(max(d.x, d.y), 0.0);
}

void main()
{
    float x = vUv.x * 5.0;
    int cell = min(int(x), 4);
    vec2 p = vec2(0.6 * fract(x), vUv.y);  // v grows downward
    float r = 1.0;
    if (cell == 2) {
        r = min(length(p - vec2(0.3, 0.33)), length(p - vec2(0.3, 0.67))) - 0.06;
    } else {
        int digit = clamp(uDigits[cell < 2 ? cell : cell - 1], 0, 9);
        int mask = SEGMENT_MASKS[digit];
        for (int s = 0; s < 7; ++s)
            if ((mask & (1 << s)) != 0) r = min(r, boxDistance(p, SEGMENT_CENTRES[s], SEGMENT_HALVES[s]));
    }
    float aa = fwidth(r);
    float fill = 1.0 - smoothstep(-aa, aa, r);
    float edge = 1.0 - smoothstep(0.03, 0.06, r);
    fragColor = vec4(vec3(fill * uDim), max(fill, 0.6 * edge));
}
