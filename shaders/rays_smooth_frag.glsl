// Sun rays smoothing: the mean of four diagonal neighbours takes out the jitter's noise.
in vec2 vUv;
uniform sampler2D uSrc;
uniform vec2 uTexel;
layout(location = 0) out vec4 fragColor;

void main()
{
    vec3 sum = texture(uSrc, vUv + vec2(-1.0, -1.0) * uTexel).rgb + texture(uSrc, vUv + vec2(1.0, -1.0) * uTexel).rgb +
               texture(uSrc, vUv + vec2(-1.0, 1.0) * uTexel).rgb + texture(uSrc, vUv + vec2(1.0, 1.0) * uTexel).rgb;
    fragColor = vec4(sum * 0.25, 1.0);
}
