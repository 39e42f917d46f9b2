// Bloom up-sampling: a 3 x 3 tent over the smaller level, added onto the larger one by blending.
in vec2 vUv;
uniform sampler2D uSrc;
uniform vec2 uTexel;
uniform float uRadius;
uniform float uWeight;
layout(location = 0) out vec4 fragColor;

void main()
{
    vec2 r = uTexel * uRadius;
    vec3 sum = texture(uSrc, vUv + vec2(-r.x, r.y)).rgb + 2.0 * texture(uSrc, vUv + vec2(0.0, r.y)).rgb +
               texture(uSrc, vUv + vec2(r.x, r.y)).rgb;
    sum += 2.0 * texture(uSrc, vUv + vec2(-r.x, 0.0)).rgb + 4.0 * texture(uSrc, vUv).rgb +
           2.0 * texture(uSrc, vUv + vec2(r.x, 0.0)).rgb;
    sum += texture(uSrc, vUv + vec2(-r.x, -r.y)).rgb + 2.0 * texture(uSrc, vUv + vec2(0.0, -r.y)).rgb +
           texture(uSrc, vUv + vec2(r.x, -r.y)).rgb;
    fragColor = vec4(sum / 16.0 * uWeight, 1.0);
}
