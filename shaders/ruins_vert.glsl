// Ruins vertex stage: the unit cube stretched to one box of RuinBuf and turned about the vertical
// by the box's yaw.
layout(location = 0) in vec3 aPos;     // -1..1
layout(location = 1) in vec3 aNormal;  // one per face
layout(std430, binding = 4) readonly buffer RuinBuf {
    vec4 ruinBoxes[];  // (centre, yaw), (half extents, material), (shade, tone, 0, 0)
};

out vec3 vWorld;
out vec3 vNormal;
out vec3 vLocal;     // box-local position, y measured from the box's foot
flat out vec4 vBox;  // material, shade, tone, half height

void main()
{
    int i = gl_InstanceID * 3;
    vec4 a = ruinBoxes[i];
    vec4 b = ruinBoxes[i + 1];
    vec4 c = ruinBoxes[i + 2];
    vec3 l = aPos * b.xyz;
    float cy = cos(a.w);
    float sy = sin(a.w);
    vWorld = a.xyz + vec3(cy * l.x - sy * l.z, l.y, sy * l.x + cy * l.z);
    vNormal = vec3(cy * aNormal.x - sy * aNormal.z, aNormal.y, sy * aNormal.x + cy * aNormal.z);
    vLocal = vec3(l.x, l.y + b.y, l.z);
    vBox = vec4(b.w, c.x, c.y, b.y);
    gl_Position = uViewProj * vec4(vWorld, 1.0);
}
