// Screenshot flash: a warm white over the whole output, a little weaker towards the corners.
in vec2 vUv;
uniform float uAlpha;
layout(location = 0) out vec4 fragColor;

void main()
{
    vec2 d = vUv - 0.5;
    fragColor = vec4(1.0, 0.98, 0.94, uAlpha * (1.0 - 0.6 * dot(d, d)));
}
