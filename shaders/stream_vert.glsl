// Stream vertex stage: one vertex of the stream ribbons built on the processor.
layout(location = 0) in vec4 aPos;   // local position (water height + 0.3 m), metres along
layout(location = 1) in vec4 aSide;  // side -1..1, white water, half-width ratio, fade

out vec3 vWorld;
out vec4 vStream;  // side, white water, half-width ratio, metres along
out float vFade;

void main()
{
    // The ribbon lies 0.3 m over the ground, but far off the terrain mesh misses the ground by
    // metres between its vertices and would cover the ribbon in pieces: the vertex is moved towards
    // the camera along its view ray, which keeps its place on the screen and puts it in front of
    // the mesh's error, which grows with the distance as the patches do.
    vec3 world = uCamPos + (aPos.xyz - uCamPos) * 0.985;
    vWorld = world;
    vStream = vec4(aSide.xyz, aPos.w);
    vFade = aSide.w;
    gl_Position = uViewProj * vec4(world, 1.0);
}
