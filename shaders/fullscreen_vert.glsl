// One triangle that covers the viewport, made from the vertex index alone (no vertex buffer).
// A pass that needs only a part of the viewport (the sky, above the line below which the ground
// covers everything) gives its own triangle instead: the x and the y of its three corners, in
// the same coordinates. Left at zero, as every other pass leaves them, they mean the whole.
uniform vec3 uCornersX;
uniform vec3 uCornersY;
out vec2 vUv;

void main()
{
    vec2 position = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    if (uCornersX != vec3(0.0) || uCornersY != vec3(0.0)) position = vec2(uCornersX[gl_VertexID], uCornersY[gl_VertexID]);
    vUv = position * 0.5 + 0.5;
    gl_Position = vec4(position, 0.0, 1.0);
}
