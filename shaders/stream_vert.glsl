// Stream vertex stage: one vertex of the stream ribbons built on the processor.
layout(location = 0) in vec4 aPos;   // local position (water height + 0.3 m), metres along
layout(location = 1) in vec4 aSide;  // side -1..1, white water, half-width ratio, fade

out vec3 vWorld;
out vec4 vStream;  // side, white water, half-width ratio, metres along
out float vFade;

void main()
{
    vWorld = aPos.xyz;
    vStream = vec4(aSide.xyz, aPos.w);
    vFade = aSide.w;
    gl_Position = uViewProj * vec4(aPos.xyz, 1.0);
}
