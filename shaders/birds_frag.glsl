// Birds fragment stage: flat-shaded plumage by kind, seen from above or below, lit like the rest
// of the world; alpha 0 marks bird pixels, which the motion blur leaves sharp.
in vec3 vWorld;
in float vAcross;
in float vWing;
flat in vec4 vKind;
flat in float vUpY;
uniform int uShadowSteps;
layout(location = 0) out vec4 fragColor;

void main()
{
    vec3 n = normalize(cross(dFdx(vWorld), dFdy(vWorld)));
    vec3 toEye = uCamPos - vWorld;
    if (dot(n, toEye) < 0.0) n = -n;
    bool below = dot(toEye, vec3(vKind.z, vUpY, vKind.w)) < 0.0;
    int kind = int(vKind.x + 0.5);
    bool variant = vKind.y > 0.5;
    bool wing = vWing > 0.5;
    float d = vAcross;
    vec3 albedo;
    if (kind == 0) {
        albedo = vec3(0.020, 0.017, 0.015);
        if (variant) {
            albedo = vec3(0.060, 0.038, 0.022);
            if (below) albedo = mix(albedo, vec3(0.20, 0.17, 0.13), wing ? 0.4 : 0.7);
        }
        if (wing && d > 0.36) albedo *= 0.55;
    } else if (kind == 1) {
        albedo = vec3(0.60, 0.60, 0.56);
    } else if (kind == 2) {
        if (variant) {
            albedo = below ? vec3(0.50, 0.36, 0.03) : vec3(0.02, 0.09, 0.36);
        } else {
            albedo = vec3(0.42, 0.022, 0.014);
            if (wing && d > 0.30) albedo = vec3(0.02, 0.07, 0.34);
            else if (wing && d > 0.17) albedo = vec3(0.50, 0.34, 0.02);
        }
    } else if (kind == 4) {
        albedo = wing ? vec3(0.030, 0.020, 0.016) : vec3(0.045, 0.032, 0.022);
    } else if (variant) {
        albedo = below ? vec3(0.10, 0.16, 0.03) : vec3(0.035, 0.13, 0.025);
    } else {
        albedo = below ? vec3(0.07, 0.062, 0.05) : vec3(0.032, 0.029, 0.026);
    }
    float sh = sunShadow(vWorld, uShadowSteps);
    float nl = dot(n, uSunDir);
    float lit = 0.85 * max(nl, 0.0) + 0.15 + 0.25 * max(-nl, 0.0);
    vec3 amb = 0.9 * skyAmbient() * (0.55 + 0.45 * n.y);
    vec3 colour = albedo * (uSunCol * lit * sh + amb + bounceLight(n));
    fragColor = vec4(jungleMist(atmosphere(colour, vWorld), vWorld), 0.0);
}
