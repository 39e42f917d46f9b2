// Sun rays mask at quarter size: the sky's own colour (capped), only where no geometry stands,
// fading with the distance from the sun on the screen.
in vec2 vUv;
uniform sampler2D uScene;
uniform sampler2D uDepth;
uniform vec2 uSun;
uniform float uAspect;      // of the whole picture
uniform vec2 uWindowScale;  // the output's share of the whole picture: the distance to the sun is the whole's
uniform vec2 uTexel;
layout(location = 0) out vec4 fragColor;

void main()
{
    vec3 sum = vec3(0.0);
    for (int i = 0; i < 4; ++i) {
        vec2 uv = vUv + (vec2(float(i & 1), float(i >> 1)) - 0.5) * uTexel * 0.5;
        vec3 c = texture(uScene, uv).rgb;
        // A sky value that is not finite adds nothing (it would streak all the way to the sun).
        if (texture(uDepth, uv).r <= 0.0 && !(any(isnan(c)) || any(isinf(c)))) sum += clamp(c, 0.0, 12.0);
    }
    vec2 d = (vUv - uSun) * uWindowScale * vec2(uAspect, 1.0);
    fragColor = vec4(sum * 0.25 * exp(-7.0 * dot(d, d)), 1.0);
}
