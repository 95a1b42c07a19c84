/*
 * Holds the GLSL of the chain as constant pieces and joins them into whole shader sources on
 * request. The bright and blur stages make bloom, the sun mask and radial stages make shafts, and
 * the two SSAO stages make occlusion; the composite mixes these into the scene and tone maps it,
 * and FXAA and sharpening work on its result. Fragment stages take vUv from the shared vertex
 * stage, and the depth helpers go only to stages that need linear depth.
 */
#include "client/rendering/PostFxShaders.hpp"

#include <string_view>

#include "client/rendering/ShaderWater.hpp"

namespace Kestrelmoor::Client::Rendering {

namespace {

// Vertices 0, 1 and 2 land at (-1,-1), (3,-1) and (-1,3), so the triangle overshoots the screen
// and clipping leaves vUv running from 0 to 1 across the visible part.
constexpr std::string_view PostFxFullScreenVertex = R"GLSL(#version 330 core
out vec2 vUv;

void main()
{
    vec2 p = vec2(float((gl_VertexID * 2) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    vUv = p * 0.5 + 0.5;
    gl_Position = vec4(p, 0.0, 1.0);
}
)GLSL";

// Goes first in every fragment source, because #version must precede all other GLSL statements;
// the text therefore starts right after the opening bracket, without a line break.
constexpr std::string_view PostFxFragmentHead = R"GLSL(#version 330 core
in vec2 vUv;
out vec4 fragColor;
)GLSL";

// Sky is whatever the sky pass left at the cleared far depth.
constexpr std::string_view PostFxDepthHelpers = R"GLSL(
const float kSkyDepth = 0.999995;
uniform float uNear;
uniform float uFar;

// Distance along the view axis for a window depth d of the camera's projection, which maps the
// near plane to NDC 0 and the far plane to NDC 1.
float linearDepth(float d)
{
    float ndc = 2.0 * d - 1.0;
    return uNear * uFar / max(uFar - ndc * (uFar - uNear), 1e-6);
}
)GLSL";

// Weighs the whole colour by its largest channel, which keeps the hue. The quadratic knee fades
// pixels in from half the threshold and meets the straight line l - uThreshold at one and a half
// times it. With a threshold of 1, a peak of 0.5 gives 0, a peak of 1 gets weight 0.125, and a
// peak of 2 gets weight 0.5 and comes out as 1.
constexpr std::string_view BrightMain = R"GLSL(
uniform sampler2D uTex;
uniform float uThreshold;

void main()
{
    vec3 c = texture(uTex, vUv).rgb;
    float l = max(c.r, max(c.g, c.b));
    float knee = uThreshold * 0.5;
    float soft = clamp(l - uThreshold + knee, 0.0, 2.0 * knee);
    soft = soft * soft / (4.0 * knee + 0.0001);
    float weight = max(soft, l - uThreshold) / max(l, 0.0001);
    fragColor = vec4(c * weight, 1.0);
}
)GLSL";

// Nine taps along uDir. The centre weight plus twice the other four sums to 1, so a flat area
// keeps its brightness. The kernel is separable: one run per axis equals a 9x9 blur with 18
// fetches instead of 81.
constexpr std::string_view BlurMain = R"GLSL(
uniform sampler2D uTex;
uniform vec2 uDir;

void main()
{
    const float w[5] = float[5](0.227027, 0.194595, 0.121622, 0.054054, 0.016216);
    vec3 sum = texture(uTex, vUv).rgb * w[0];
    for (int i = 1; i < 5; ++i) {
        sum += texture(uTex, vUv + uDir * float(i)).rgb * w[i];
        sum += texture(uTex, vUv - uDir * float(i)).rgb * w[i];
    }
    fragColor = vec4(sum, 1.0);
}
)GLSL";

constexpr std::string_view CopyMain = R"GLSL(
uniform sampler2D uTex;

void main()
{
    fragColor = vec4(texture(uTex, vUv).rgb, 1.0);
}
)GLSL";

// Keeps bright pixels near the sun as the shaft source: sky only, or any depth when underwater.
// The squared fall-off is 1 at uSunUv, 0.25 at distance 0.275 and 0 from 0.55 on, measured after x
// is scaled by uAspect. Pixels with a mean channel below 0.25 add nothing.
constexpr std::string_view SunMaskMain = R"GLSL(
uniform sampler2D uTex;
uniform sampler2D uDepth;
uniform vec2 uSunUv;
uniform float uAspect;
uniform float uUnderwater;

void main()
{
    vec3 c = texture(uTex, vUv).rgb;
    float depth = texture(uDepth, vUv).r;
    float source = (depth >= 0.999995 || uUnderwater > 0.5) ? 1.0 : 0.0;
    vec2 d = vUv - uSunUv;
    d.x *= uAspect;
    float fall = 1.0 - smoothstep(0.0, 0.55, length(d));
    float lum = (c.r + c.g + c.b) * 0.3333;
    fragColor = vec4(c * source * fall * fall * smoothstep(0.25, 1.1, lum), 1.0);
}
)GLSL";

// Sums 56 taps from the pixel toward the sun, each weighing 0.952 of the one before, so the last
// counts about 0.07. The steps span 92% of the way and stop short of the sun itself. The sum is
// divided by the tap count, not by the weights (about 19.5), so a mask of 1 everywhere with tint
// and strength 1 yields about 0.84.
constexpr std::string_view RadialMain = R"GLSL(
uniform sampler2D uTex;
uniform vec2 uSunUv;
uniform vec3 uTint;
uniform float uStrength;

void main()
{
    const int kSamples = 56;
    vec2 uv = vUv;
    vec2 stepUv = (uSunUv - vUv) * 0.92 / float(kSamples);
    float weight = 1.0;
    vec3 sum = vec3(0.0);
    for (int i = 0; i < kSamples; ++i) {
        sum += texture(uTex, uv).rgb * weight;
        weight *= 0.952;
        uv += stepUv;
    }
    fragColor = vec4(sum * uTint * (uStrength / float(kSamples)) * 2.4, 1.0);
}
)GLSL";

// Compares the pixel's linear depth with 12 taps around it, whose spread shrinks to a third by
// depth 60. A tap occludes when it is nearer by more than 0.02 and less than 2: fully up to 0.6,
// by half at 1.2. The lower bound ignores nearly level neighbours, the upper one unrelated
// foreground. Sky taps add nothing but still count in the divisor, and six full occluders give 1 -
// 0.5 * 1.3 = 0.35. A sky pixel is left at 1.
constexpr std::string_view SsaoMain = R"GLSL(
uniform sampler2D uDepth;
uniform vec2 uTexel;
uniform float uAspect;

void main()
{
    const vec2 k[12] = vec2[12](vec2(0.94, 0.06), vec2(-0.72, 0.34), vec2(0.28, -0.86), vec2(-0.34, -0.55),
                                vec2(0.52, 0.71), vec2(-0.91, -0.23), vec2(0.13, 0.44), vec2(0.66, -0.41),
                                vec2(-0.44, 0.82), vec2(-0.16, -0.24), vec2(0.79, 0.55), vec2(-0.58, -0.78));
    float d = texture(uDepth, vUv).r;
    if (d >= kSkyDepth) {
        fragColor = vec4(1.0);
        return;
    }
    float z = linearDepth(d);
    float radius = mix(3.0, 1.0, clamp(z / 60.0, 0.0, 1.0));
    float sum = 0.0;
    for (int i = 0; i < 12; ++i) {
        vec2 offset = k[i] * uTexel * radius * (2.0 + float(i % 3));
        float tapDepth = texture(uDepth, vUv + offset).r;
        if (tapDepth >= kSkyDepth)
            continue;
        float diff = z - linearDepth(tapDepth);
        if (diff > 0.02 && diff < 2.0)
            sum += smoothstep(0.0, 1.0, 0.6 / max(abs(diff), 0.001));
    }
    float ao = clamp(1.0 - (sum / 12.0) * 1.3, 0.0, 1.0);
    fragColor = vec4(ao);
}
)GLSL";

// Averages 5x5 taps, weighing each by its depth gap to the centre: 1 at equal depth, about 0.37 at
// a gap of 2. Smooth surfaces lose their noise while occlusion does not bleed across depth edges.
constexpr std::string_view SsaoBlurMain = R"GLSL(
uniform sampler2D uTex;
uniform sampler2D uDepth;
uniform vec2 uTexel;

void main()
{
    float zc = linearDepth(texture(uDepth, vUv).r);
    float sum = 0.0;
    float weights = 0.0;
    for (int y = -2; y <= 2; ++y)
        for (int x = -2; x <= 2; ++x) {
            vec2 uv = vUv + vec2(float(x), float(y)) * uTexel;
            float w = exp(-abs(linearDepth(texture(uDepth, uv).r) - zc) * 0.5);
            sum += texture(uTex, uv).r * w;
            weights += w;
        }
    fragColor = vec4(sum / max(weights, 0.001));
}
)GLSL";

// uAo is read only when uSsaoOn passes 0.5, but uRays is read on every pixel and cancelled by a
// uRaysOn of 0, which works only for finite texels.
constexpr std::string_view CompositeUniforms = R"GLSL(
uniform sampler2D uScene;
uniform sampler2D uBloom1;
uniform sampler2D uBloom2;
uniform sampler2D uRays;
uniform sampler2D uAo;
uniform sampler2D uSceneDepth;
uniform float uBloomStrength;
uniform float uRaysOn;
uniform float uSsaoOn;
uniform float uUnderwater;
uniform vec3 uUwTint;
uniform float uUwFog;
uniform float uUwCaustic;
uniform mat4 uInvViewProj;
uniform vec3 uCamWorld;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform vec3 uLift;
uniform vec3 uGamma;
uniform vec3 uGain;
uniform float uSaturation;
uniform float uVignette;
)GLSL";

// Order matters: occlusion, water fog, bloom and shafts act on unbounded scene light, then acesFit
// brings it into 0 to 1 for the grade, the underwater wash and the vignette. The ripple moves uv
// by at most 0.0044, and all texture reads share it, while the vignette uses the steady vUv.
// Occlusion of 0 still leaves 40% of the light. Fog keeps exp(-range * uUwFog), so 20 units at
// 0.05 keep about 37% of the scene colour; the wash is weaker when fog has already tinted the
// picture. At a corner dot(r, r) is 0.5, so a vignette of 0.4 leaves 0.8.
constexpr std::string_view CompositeMain = R"GLSL(
vec3 acesFit(vec3 x)
{
    return clamp(x * (2.51 * x + 0.03) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0);
}

void main()
{
    float t = uTime;
    vec2 uv = vUv;
    if (uUnderwater > 0.001) {
        vec2 w = vec2(sin(34.0 * uv.y + 1.7 * t) + sin(71.0 * uv.y - 2.3 * t),
                      cos(41.0 * uv.x + 2.1 * t) + sin(63.0 * uv.x + 1.3 * t));
        uv = clamp(uv + w * 0.0022 * uUnderwater, 0.0, 1.0);
    }

    vec3 c = texture(uScene, uv).rgb;
    if (uSsaoOn > 0.5)
        c *= mix(1.0, texture(uAo, uv).r, 0.6);

    // The branch depends on uniforms only, so every pixel of a quad takes it and the derivatives
    // of the reconstructed position are defined.
    if (uUnderwater > 0.001 && uUwFog > 0.0001) {
        // Camera-relative position of the pixel; its screen derivatives give the surface normal.
        float depth = texture(uSceneDepth, uv).r;
        vec4 clip = vec4(uv * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
        vec4 h = uInvViewProj * clip;
        vec3 pos = h.xyz / max(h.w, 1e-6);
        vec3 surface = cross(dFdx(pos), dFdy(pos));
        float range = min(length(pos), uFar);
        float absorb = exp(-range * uUwFog);
        if (uUwCaustic > 0.001 && depth < kSkyDepth && length(surface) > 1e-5) {
            float up = abs(normalize(surface).y);
            vec2 q = (pos.xz + uCamWorld.xz) * 0.22;
            float a = vnoise(1.7 * q + vec2(0.31 * t, 0.23 * t));
            float b = vnoise(2.3 * q + vec2(-0.27 * t, 0.19 * t));
            float cell = clamp(2.4 * a * b - 0.35, 0.0, 1.0);
            cell *= cell;
            c += uSunColor * cell * up * up * clamp(uSunDir.y, 0.0, 1.0) * uUwCaustic * absorb;
        }
        c = mix(uUwTint * 0.55, c, absorb);
    }

    c += (texture(uBloom1, uv).rgb * 0.6 + texture(uBloom2, uv).rgb * 0.5) * uBloomStrength;
    c += texture(uRays, uv).rgb * uRaysOn;

    c = acesFit(c);

    c = max(c * uGain + uLift, 0.0);
    c = pow(c, 1.0 / max(uGamma, vec3(0.001)));
    float luma = dot(c, vec3(0.2126, 0.7152, 0.0722));
    c = clamp(mix(vec3(luma), c, uSaturation), 0.0, 1.0);

    if (uUnderwater > 0.001) {
        float wash = uUwFog > 0.0001 ? 0.30 : 0.55;
        c = mix(c, uUwTint * (0.4 + 0.6 * dot(c, vec3(0.33))), wash * uUnderwater);
        c *= 1.0 - 0.25 * uUnderwater;
    }

    vec2 r = vUv - 0.5;
    c *= 1.0 - dot(r, r) * (uVignette + 0.35 * uUnderwater);
    fragColor = vec4(c, 1.0);
}
)GLSL";

// Pixels with low local contrast return unchanged. For the rest, the neighbourhood's second
// differences choose a horizontal or vertical edge, and sampling half a texel toward the steeper
// side lets linear filtering average both sides. The walk to both ends uses steps growing from 1
// to 8 texels. Ends 2 and 6 texels away give a shift of 0.5 - 2/8 = 0.25 texel across the edge,
// dropped if the luma at the nearer end is on the same side of the average as the centre.
// gl_FragCoord indexes source texels directly, so source and target need equal sizes.
constexpr std::string_view FxaaMain = R"GLSL(
uniform sampler2D uTex;
uniform vec2 uTexel;

float lumaOf(vec3 c)
{
    return sqrt(dot(c, vec3(0.299, 0.587, 0.114)));
}

float lumaAt(vec2 uv)
{
    return lumaOf(texture(uTex, uv).rgb);
}

float lumaOffset(ivec2 o)
{
    ivec2 p = clamp(ivec2(gl_FragCoord.xy) + o, ivec2(0), textureSize(uTex, 0) - 1);
    return lumaOf(texelFetch(uTex, p, 0).rgb);
}

float searchStep(int i)
{
    if (i < 5)
        return 1.0;
    if (i == 5)
        return 1.5;
    if (i < 10)
        return 2.0;
    if (i == 10)
        return 4.0;
    return 8.0;
}

void main()
{
    const int kIterations = 12;
    vec2 uv = vUv;
    vec3 centre = texelFetch(uTex, ivec2(gl_FragCoord.xy), 0).rgb;
    float lC = lumaOf(centre);
    float lD = lumaOffset(ivec2(0, -1));
    float lU = lumaOffset(ivec2(0, 1));
    float lL = lumaOffset(ivec2(-1, 0));
    float lR = lumaOffset(ivec2(1, 0));
    float nMin = min(min(lD, lU), min(lL, lR));
    float nMax = max(max(lD, lU), max(lL, lR));
    float lMin = min(lC, nMin);
    float lMax = max(lC, nMax);
    float range = lMax - lMin;
    if (range < max(0.0312, lMax * 0.063)) {
        fragColor = vec4(centre, 1.0);
        return;
    }

    float lDL = lumaOffset(ivec2(-1, -1));
    float lUR = lumaOffset(ivec2(1, 1));
    float lUL = lumaOffset(ivec2(-1, 1));
    float lDR = lumaOffset(ivec2(1, -1));
    float lDU = lD + lU;
    float lLR = lL + lR;
    float leftCorners = lDL + lUL;
    float downCorners = lDL + lDR;
    float rightCorners = lDR + lUR;
    float upCorners = lUR + lUL;

    float edgeH = abs(-2.0 * lL + leftCorners) + abs(-2.0 * lC + lDU) * 2.0 + abs(-2.0 * lR + rightCorners);
    float edgeV = abs(-2.0 * lU + upCorners) + abs(-2.0 * lC + lLR) * 2.0 + abs(-2.0 * lD + downCorners);
    bool horizontal = edgeH >= edgeV;

    // Which side of the edge the pixel leans toward.
    float l1 = horizontal ? lD : lL;
    float l2 = horizontal ? lU : lR;
    float g1 = l1 - lC;
    float g2 = l2 - lC;
    bool steepest1 = abs(g1) >= abs(g2);
    float gradientScaled = 0.25 * max(abs(g1), abs(g2));
    float stepLength = horizontal ? uTexel.y : uTexel.x;
    float localAverage;
    if (steepest1) {
        stepLength = -stepLength;
        localAverage = 0.5 * (l1 + lC);
    } else {
        localAverage = 0.5 * (l2 + lC);
    }
    vec2 edgeUv = uv;
    if (horizontal)
        edgeUv.y += stepLength * 0.5;
    else
        edgeUv.x += stepLength * 0.5;

    // Walk along the edge both ways until its luma leaves the local average.
    vec2 offset = horizontal ? vec2(uTexel.x, 0.0) : vec2(0.0, uTexel.y);
    vec2 uv1 = edgeUv - offset;
    vec2 uv2 = edgeUv + offset;
    float end1 = lumaAt(uv1) - localAverage;
    float end2 = lumaAt(uv2) - localAverage;
    bool reached1 = abs(end1) >= gradientScaled;
    bool reached2 = abs(end2) >= gradientScaled;
    if (!reached1)
        uv1 -= offset;
    if (!reached2)
        uv2 += offset;
    for (int i = 2; i < kIterations && !(reached1 && reached2); ++i) {
        if (!reached1)
            end1 = lumaAt(uv1) - localAverage;
        if (!reached2)
            end2 = lumaAt(uv2) - localAverage;
        reached1 = abs(end1) >= gradientScaled;
        reached2 = abs(end2) >= gradientScaled;
        if (!reached1)
            uv1 -= offset * searchStep(i);
        if (!reached2)
            uv2 += offset * searchStep(i);
    }

    float distance1 = horizontal ? uv.x - uv1.x : uv.y - uv1.y;
    float distance2 = horizontal ? uv2.x - uv.x : uv2.y - uv.y;
    bool nearer1 = distance1 < distance2;
    float nearest = min(distance1, distance2);
    float thickness = distance1 + distance2;
    float pixelOffset = -nearest / thickness + 0.5;
    bool centreSmaller = lC < localAverage;
    bool correct = ((nearer1 ? end1 : end2) < 0.0) != centreSmaller;
    float finalOffset = correct ? pixelOffset : 0.0;

    // Sub-pixel aliasing, kept off isolated bright or dark pixels.
    float average = (1.0 / 12.0) * (2.0 * (lDU + lLR) + leftCorners + rightCorners);
    float sub1 = clamp(abs(average - lC) / range, 0.0, 1.0);
    float sub2 = (-2.0 * sub1 + 3.0) * sub1 * sub1;
    float spike = clamp(max(lC - nMax, nMin - lC) / max(range, 0.0001), 0.0, 1.0);
    float subPixel = sub2 * sub2 * 1.0 * (1.0 - spike);
    finalOffset = max(finalOffset, subPixel);

    vec2 finalUv = uv;
    if (horizontal)
        finalUv.y += finalOffset * stepLength;
    else
        finalUv.x += finalOffset * stepLength;
    fragColor = vec4(texture(uTex, finalUv).rgb, 1.0);
}
)GLSL";

// Adds a fifth of the difference to the four neighbours, then clamps to the range of the cross, so
// no halo forms: 0.6 among neighbours of 0.5 would become 0.68 but stays 0.6. Coordinates are
// clamped because texelFetch outside the texture is undefined. Source and target need equal sizes
// here too.
constexpr std::string_view SharpenMain = R"GLSL(
uniform sampler2D uTex;

void main()
{
    ivec2 p = ivec2(gl_FragCoord.xy);
    ivec2 size = textureSize(uTex, 0) - 1;
    vec3 c = texelFetch(uTex, p, 0).rgb;
    vec3 n = texelFetch(uTex, clamp(p + ivec2(0, 1), ivec2(0), size), 0).rgb;
    vec3 s = texelFetch(uTex, clamp(p + ivec2(0, -1), ivec2(0), size), 0).rgb;
    vec3 w = texelFetch(uTex, clamp(p + ivec2(-1, 0), ivec2(0), size), 0).rgb;
    vec3 e = texelFetch(uTex, clamp(p + ivec2(1, 0), ivec2(0), size), 0).rgb;
    vec3 lo = min(c, min(min(n, s), min(w, e)));
    vec3 hi = max(c, max(max(n, s), max(w, e)));
    vec3 sharp = c + (4.0 * c - n - s - w - e) * 0.2;
    fragColor = vec4(clamp(sharp, lo, hi), 1.0);
}
)GLSL";

// Appends the parts in the given order with nothing between them. The result owns its text, so the
// views need to last only for the call.
std::string JoinPostFxSource(std::initializer_list<std::string_view> parts)
{
    std::string text;
    for (std::string_view part : parts)
        text += part;
    return text;
}

} // namespace

std::string PostFxShaders::VertexSource()
{
    return std::string(PostFxFullScreenVertex);
}

std::string PostFxShaders::BrightSource()
{
    return JoinPostFxSource({PostFxFragmentHead, BrightMain});
}

std::string PostFxShaders::BlurSource()
{
    return JoinPostFxSource({PostFxFragmentHead, BlurMain});
}

std::string PostFxShaders::CopySource()
{
    return JoinPostFxSource({PostFxFragmentHead, CopyMain});
}

// Joined without the depth helpers, so SunMaskMain repeats the value of kSkyDepth as a literal;
// the two must change together.
std::string PostFxShaders::SunMaskSource()
{
    return JoinPostFxSource({PostFxFragmentHead, SunMaskMain});
}

std::string PostFxShaders::RadialSource()
{
    return JoinPostFxSource({PostFxFragmentHead, RadialMain});
}

std::string PostFxShaders::CompositeSource()
{
    // GLSL needs declarations before use, so the main part comes last. It takes uFar and kSkyDepth
    // from the depth helpers, and uTime and vnoise from the water source, as no other piece
    // declares them.
    return JoinPostFxSource(
        {PostFxFragmentHead, PostFxDepthHelpers, CompositeUniforms, ShaderWaterSource(), CompositeMain});
}

std::string PostFxShaders::FxaaSource()
{
    return JoinPostFxSource({PostFxFragmentHead, FxaaMain});
}

std::string PostFxShaders::SharpenSource()
{
    return JoinPostFxSource({PostFxFragmentHead, SharpenMain});
}

std::string PostFxShaders::SsaoSource()
{
    return JoinPostFxSource({PostFxFragmentHead, PostFxDepthHelpers, SsaoMain});
}

std::string PostFxShaders::SsaoBlurSource()
{
    return JoinPostFxSource({PostFxFragmentHead, PostFxDepthHelpers, SsaoBlurMain});
}

} // namespace Kestrelmoor::Client::Rendering
