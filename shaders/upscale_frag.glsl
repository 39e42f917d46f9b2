// Upscale: stretches the low-resolution composite to the output and adds the film grain.
in vec2 vUv;
uniform sampler2D uSrc;
uniform float uTime;
uniform vec2 uPixelOffset;  // the output's lower-left pixel in the whole picture
layout(location = 0) out vec4 fragColor;

float hash12(vec2 p)
{
    vec3 p3 = fract(vec3(p.x, p.y, p.x) * 0.1031);
    p3 += dot(p3, p3.yzx + 33.33);
    return fract((p3.x + p3.y) * p3.z);
}

void main()
{
    vec3 c = texture(uSrc, vUv).rgb;
    c += (hash12(gl_FragCoord.xy + uPixelOffset + 1000.0 * fract(uTime)) - 0.5) * (1.5 / 255.0);
    fragColor = vec4(c, 1.0);
}
