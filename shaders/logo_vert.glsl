// Overlay rectangle: uRect (x, y, width, height) in output pixels from the lower-left corner,
// drawn as a strip of four vertices. v runs downward, so that row 0 of a picture is at the top.
uniform vec4 uRect;
uniform vec2 uResolution;
out vec2 vUv;

void main()
{
    vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
    vec2 pixel = uRect.xy + corner * uRect.zw;
    vUv = vec2(corner.x, 1.0 - corner.y);
    gl_Position = vec4(pixel / uResolution * 2.0 - 1.0, 0.0, 1.0);
}
