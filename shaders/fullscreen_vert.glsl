// One triangle that covers the viewport, made from the vertex index alone (no vertex buffer).
// A pass that needs only a part of the viewport (the sky, where the ground leaves any to see)
// gives it as rectangles instead, one per instance of a strip of four vertices: x from .x to .y,
// y from .z to .w, in the same coordinates. Every other pass leaves uBanded at zero.
uniform int uBanded;
uniform vec4 uBands[32];
out vec2 vUv;

void main()
{
    vec2 position = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    if (uBanded != 0) {
        vec4 b = uBands[gl_InstanceID];
        position = vec2((gl_VertexID & 1) != 0 ? b.y : b.x, (gl_VertexID & 2) != 0 ? b.w : b.z);
    }
    vUv = position * 0.5 + 0.5;
    gl_Position = vec4(position, 0.0, 1.0);
}
