// Water vertex stage: one corner of a large flat quad, the river plane y = 0 round the camera
// (uLake.z = 0) or a square over one mountain lake at its level. The fragment stage decides
// where there is water.
uniform float uRadius;  // metres: half side of the river quad
uniform vec4 uLake;     // (x, z, R, level) of a lake, or zero for the river

out vec3 vWorld;

void main()
{
    vec2 c = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1)) * 2.0 - 1.0;
    if (uLake.z > 0.0) vWorld = vec3(uLake.x + 1.3 * uLake.z * c.x, uLake.w, uLake.y + 1.3 * uLake.z * c.y);
    else vWorld = vec3(uCamPos.x + c.x * uRadius, 0.0, uCamPos.z + c.y * uRadius);
    gl_Position = uViewProj * vec4(vWorld, 1.0);
}
