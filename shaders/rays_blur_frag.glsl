// Sun rays: the mask gathered along the line towards the sun, each step weaker than the one
// before; a per-pixel jitter of the start turns the banding of few steps into fine noise.
in vec2 vUv;
uniform sampler2D uMask;
uniform vec2 uSun;
uniform int uSteps;
uniform float uDecay;
uniform vec2 uPixelOffset;  // the target's lower-left texel in the whole picture's
layout(location = 0) out vec4 fragColor;

void main()
{
    vec2 delta = (uSun - vUv) * 0.85 / float(uSteps);
    float jitter = fract(52.9829189 * fract(dot(gl_FragCoord.xy + uPixelOffset, vec2(0.06711056, 0.00583715))));
    vec2 uv = vUv + delta * jitter;
    vec3 sum = vec3(0.0);
    float w = 1.0;
    for (int i = 0; i < uSteps; ++i) {
        sum += texture(uMask, uv).rgb * w;
        w *= uDecay;
        uv += delta;
    }
    fragColor = vec4(sum / float(uSteps), 1.0);
}
