// Fireflies fragment stage: a soft green-yellow glow, added to the scene.
in float vBright;
layout(location = 0) out vec4 fragColor;

void main()
{
    vec2 c = 2.0 * gl_PointCoord - 1.0;
    float g = exp(-5.0 * dot(c, c)) * vBright;
    if (g < 0.003) discard;
    fragColor = vec4(vec3(0.55, 0.9, 0.25) * 4.0 * g, 1.0);
}
