// Camera motion blur: each pixel is smeared along the way its point moved on the screen since the
// last frame, found from its depth, this frame's inverse view-projection and the last frame's
// view-projection. Birds write alpha 0 and stay sharp; so do pixels that barely moved. A value
// that is not finite is copied as it is (the composite mends it) and left out of the samples, so
// that one bad scene value is not smeared over its neighbours.
in vec2 vUv;
uniform sampler2D uColor;
uniform sampler2D uDepth;
uniform mat4 uInvViewProj;
uniform mat4 uPrevViewProj;
uniform float uStrength;
uniform int uTaps;
uniform float uMaxBlur;
layout(location = 0) out vec4 fragColor;

void main()
{
    // The pixel's own texel: a filtered read would take in a bad neighbour, even at weight 0.
    vec4 s0 = texelFetch(uColor, ivec2(gl_FragCoord.xy), 0);
    fragColor = s0;
    if (uStrength <= 0.0 || s0.a < 0.02 || any(isnan(s0)) || any(isinf(s0))) return;
    float depth = texture(uDepth, vUv).r;
    // Not divided by w: the sky (depth 0) becomes a direction, whose previous place is still right.
    vec4 world = uInvViewProj * vec4(vUv * 2.0 - 1.0, depth, 1.0);
    vec4 prev = uPrevViewProj * world;
    if (prev.w <= 0.0001) return;
    vec2 prevUv = prev.xy / prev.w * 0.5 + 0.5;
    vec2 velocity = (vUv - prevUv) * uStrength;
    float speed = length(velocity);
    if (!(speed < 10000.0) || speed < 0.0005) return;
    if (speed > uMaxBlur) velocity *= uMaxBlur / speed;
    float jitter = fract(sin(dot(gl_FragCoord.xy, vec2(12.9898, 78.233))) * 43758.5453);
    vec3 sum = vec3(0.0);
    float weight = 0.0;
    for (int i = 0; i < uTaps; ++i) {
        vec2 uv = clamp(vUv + velocity * ((float(i) + jitter) / float(uTaps) - 0.5), 0.001, 0.999);
        vec4 s = texture(uColor, uv);
        if (any(isnan(s)) || any(isinf(s))) continue;
        sum += s.rgb * s.a;
        weight += s.a;
    }
    vec3 mean = weight > 0.0 ? sum / weight : s0.rgb;
    fragColor = vec4(mix(s0.rgb, mean, s0.a), 1.0);
}
