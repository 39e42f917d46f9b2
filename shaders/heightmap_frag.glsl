// Heightmap: the ground height with four octaves at each texel centre of the slice being drawn.
uniform vec2 uHCorner;  // local corner of the map
uniform float uHTexel;  // metres per texel
layout(location = 0) out vec4 fragColor;

void main()
{
    fragColor = vec4(terrainH(uHCorner + gl_FragCoord.xy * uHTexel, 4.0), 0.0, 0.0, 1.0);
}
