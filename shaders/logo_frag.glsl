// Logo overlay: the picture with its own alpha, times the eased opacity.
in vec2 vUv;
uniform sampler2D uLogo;
uniform float uAlpha;
layout(location = 0) out vec4 fragColor;

void main()
{
    vec4 t = texture(uLogo, vUv);
    fragColor = vec4(t.rgb, t.a * uAlpha);
}
