// Birds vertex stage: one point of the 33-point bird mesh for one record of BirdBuf, wings bent
// at the joint, turned by yaw, pitch and bank, and never smaller than about 1.5 pixels.
layout(std430, binding = 5) readonly buffer BirdBuf {
    vec4 birdRecords[];  // (position, yaw), (size, wing, tip, kind + 0.99 visibility), (pitch, bank, variant, tail)
};

out vec3 vWorld;
out float vAcross;     // distance from the body axis in mesh units
out float vWing;       // 1 on the wings
flat out vec4 vKind;   // kind, variant, the bird's up vector's x, z
flat out float vUpY;

const float JOINT = 0.22;  // across: where the wing bends

// x along the body, y across, part: 0 body, 1 wing, 2 tail end; eleven triangles.
const vec3 MESH[33] = vec3[33](
    vec3(0.30, 0.0, 0.0), vec3(0.06, 0.05, 0.0), vec3(0.06, -0.05, 0.0),
    vec3(0.06, 0.05, 0.0), vec3(0.06, -0.05, 0.0), vec3(0.0, -0.06, 2.0),
    vec3(0.06, 0.05, 0.0), vec3(0.0, -0.06, 2.0), vec3(0.0, 0.06, 2.0),
    vec3(0.08, 0.04, 1.0), vec3(-0.06, 0.04, 1.0), vec3(0.07, 0.22, 1.0),
    vec3(-0.06, 0.04, 1.0), vec3(-0.08, 0.22, 1.0), vec3(0.07, 0.22, 1.0),
    vec3(0.07, 0.22, 1.0), vec3(-0.08, 0.22, 1.0), vec3(0.0, 0.47, 1.0),
    vec3(-0.08, 0.22, 1.0), vec3(-0.10, 0.50, 1.0), vec3(0.0, 0.47, 1.0),
    vec3(0.08, -0.04, 1.0), vec3(0.07, -0.22, 1.0), vec3(-0.06, -0.04, 1.0),
    vec3(-0.06, -0.04, 1.0), vec3(0.07, -0.22, 1.0), vec3(-0.08, -0.22, 1.0),
    vec3(0.07, -0.22, 1.0), vec3(0.0, -0.47, 1.0), vec3(-0.08, -0.22, 1.0),
    vec3(-0.08, -0.22, 1.0), vec3(0.0, -0.47, 1.0), vec3(-0.10, -0.50, 1.0));

void main()
{
    int i = gl_InstanceID * 3;
    vec4 a = birdRecords[i];
    vec4 b = birdRecords[i + 1];
    vec4 c = birdRecords[i + 2];
    vec3 m = MESH[gl_VertexID];
    float along = m.z > 1.5 ? -0.2 - c.w : m.x;
    float d = abs(m.y);
    vec2 bent = vec2(d, 0.0);
    if (m.z > 0.5 && m.z < 1.5) {
        float w1 = b.y;
        float w2 = b.y + b.z;
        bent = min(d, JOINT) * vec2(cos(w1), sin(w1)) + max(d - JOINT, 0.0) * vec2(cos(w2), sin(w2));
    }
    float yaw = a.w;
    float pitch = c.x;
    float bank = c.y;
    vec3 f = vec3(sin(yaw) * cos(pitch), sin(pitch), -cos(yaw) * cos(pitch));
    vec3 r0 = vec3(cos(yaw), 0.0, sin(yaw));
    vec3 u0 = cross(r0, f);
    vec3 r = r0 * cos(bank) - u0 * sin(bank);
    vec3 u = cross(r, f);
    float kind = floor(b.w);
    float grow = fract(b.w) / 0.99;
    float span = max(b.x, 1.5 * distance(a.xyz, uCamPos) / uPixelScale) * grow;
    vWorld = a.xyz + (f * along + r * sign(m.y) * bent.x + u * bent.y) * span;
    vAcross = d;
    vWing = m.z > 0.5 && m.z < 1.5 ? 1.0 : 0.0;
    vKind = vec4(kind, c.z, u.x, u.z);
    vUpY = u.y;
    gl_Position = uViewProj * vec4(vWorld, 1.0);
}
