// Water vertex stage: the river as a strip at y = 0 along its course (uLake.z = 0), or a square
// over one mountain lake at its level (four corners). The strip runs from uRadius behind the
// camera's z to uRadius ahead, in uStripSegments pieces that grow with the square of their
// distance; each side of it lies beyond the water's bank over both pieces that meet at its corner,
// so that a piece holds all of the river between its ends. The fragment stage decides where
// there is water.
uniform float uRadius;  // metres: how far the strip reaches in z either way
uniform vec4 uLake;     // (x, z, R, level) of a lake, or zero for the river
uniform int uStripSegments;  // pieces of the river's strip: the draw hands 2 (n + 1) vertices

out vec3 vWorld;

float stripZ(int k)
{
    float u = 2.0 * float(clamp(k, 0, uStripSegments)) / float(uStripSegments) - 1.0;
    return uCamPos.z + uRadius * u * abs(u);
}

void main()
{
    if (uLake.z > 0.0) {
        vec2 c = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1)) * 2.0 - 1.0;
        vWorld = vec3(uLake.x + 1.3 * uLake.z * c.x, uLake.w, uLake.y + 1.3 * uLake.z * c.y);
    } else {
        int k = gl_VertexID >> 1;
        vec2 span = riverSpan(stripZ(k - 1), stripZ(k + 1));
        vWorld = vec3((gl_VertexID & 1) == 0 ? span.x : span.y, 0.0, stripZ(k));
    }
    gl_Position = uViewProj * vec4(vWorld, 1.0);
}
