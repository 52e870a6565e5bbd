// The quad program: every instance of the GPU builder drawn from its 14 slots alone, and the
// down-sampling and blur passes of backdrops. Entry points: vs, ps (shader model 4), passvs,
// downps, blurps. With EFFECT defined only the shared part is kept: the structures, the vertex
// program and the coverage, frame, clip, sampling, colour and text coverage macros.
//
// Written in what Wine 8's compiler and glslang both take (the compiler probe records it): no
// functions of the program's own (macros that assign their result instead; a macro hands
// another macro only its own locals, as Wine's preprocessor does not put parameters into a
// nested macro's arguments), no ternary, no GetDimensions (the renderer puts an image batch's
// texel size into Globals' pad), and of the intrinsics only pow, floor, round, abs, saturate,
// lerp, dot, length, cross, min, max and clamp. Hence sqrt(x) = pow(x, 0.5), exp2 and exp by
// pow, frac and ceil by floor, an own arc tangent (error below 1e-5 radians), and screen
// derivatives from the instance's transform instead of ddx and fwidth. Macro locals end in a
// suffix of their macro, so that nested macros never shadow a name.
//
// Wine compiles loops and returns inside branches, but they draw wrong: the programs write
// their loops out (the passes too, checked under Wine) and leave by one return.
//
// Sections: constants and structures; frames and shapes; clip and sampling; colour and text
// coverage; the vertex program; (without EFFECT) paints, shadows and dashes, the pixel
// program, the backdrop passes.

// ===== Constants and structures =====

cbuffer Globals : register(b0) {
  float2 viewport;
  // The texel size of the batch's image, for image batches.
  float2 pad;
};

Texture2D<float4> maskTex : register(t0);
Texture2D<float4> colorTex : register(t1);
Texture2D<float4> imageTex : register(t2);
Texture2D<float4> clipTex : register(t5);
SamplerState samp : register(s0);

struct Inst {
  float4 rect : RECT;
  float4 radii : RADII;
  float4 inner : INNER;
  float4 color : COLOR0;
  float4 color2 : COLOR1;
  float4 border : COLOR2;
  float4 grad : GRAD;
  float4 uv : UV;
  float4 clip : CLIP;
  float4 clipr : CLIPR;
  float4 params : PARAMS;
  float4 t0 : TRANSFORM0;
  float4 t1 : TRANSFORM1;
  float4 t2 : TRANSFORM2;
};

struct VSOut {
  float4 pos : SV_Position;
  float4 pt : PT;
  nointerpolation float4 rect : RECT;
  nointerpolation float4 radii : RADII;
  nointerpolation float4 inner : INNER;
  nointerpolation float4 color : COLOR0;
  nointerpolation float4 color2 : COLOR1;
  nointerpolation float4 border : COLOR2;
  nointerpolation float4 grad : GRAD;
  nointerpolation float4 widths : UV;
  nointerpolation float4 clip : CLIP;
  nointerpolation float4 clipr : CLIPR;
  nointerpolation float4 params : PARAMS;
  nointerpolation float4 t0 : TRANSFORM0;
  nointerpolation float4 t1 : TRANSFORM1;
  nointerpolation float4 t2 : TRANSFORM2;
};

struct PSOut {
  float4 color : SV_Target0;
  float4 alpha : SV_Target1;
};

// The fragment's frame: s the frame point, c0 to c2 the columns of the inverse map.
struct Frame {
  float2 s;
  float3 c0;
  float3 c1;
  float3 c2;
  float transformed;
};

// ===== Frames and shapes =====

// F = the frame of fragment I (a VSOut) at pixel position POS.
#define FRAME_OF(F, I, POS) { \
  float3 r0_fo = (I).t0.xyz; \
  float3 r1_fo = (I).t1.xyz; \
  float3 r2_fo = float3((I).t2.x, (I).t2.y, 1); \
  float proj_fo = saturate(float((I).t2.x != 0) + float((I).t2.y != 0)); \
  float2 aff_fo = float2(dot(r0_fo, float3((I).pt.xy, 1)), dot(r1_fo, float3((I).pt.xy, 1))); \
  F.s = lerp(aff_fo, (POS), proj_fo); \
  F.c0 = cross(r1_fo, r2_fo); \
  F.c1 = cross(r2_fo, r0_fo); \
  F.c2 = cross(r0_fo, r1_fo); \
  F.transformed = float((I).t0.w > 0.5); }

// OUT = the local point of frame point S (a degenerate map sends it far away; not by lerp,
// which loses the point against the far value).
#define LOCAL_OF(OUT, F, S) { \
  float3 q_lo = F.c0 * (S).x + F.c1 * (S).y + F.c2; \
  float ok_lo = float(q_lo.z != 0); \
  OUT = q_lo.xy / lerp(1, q_lo.z, ok_lo) * ok_lo + 1e9 * (1 - ok_lo); }

// OUT = the signed distance of P from the rounded rectangle (negative inside), R its quadrant's
// radius. Continuous corners (negative radii) take their magnitude.
#define SD_ROUND_RECT(OUT, R, P, RECT, RADII) { \
  float4 rad_sd = abs(RADII); \
  float2 h_sd = (RECT).zw * 0.5; \
  float2 q_sd = (P) - ((RECT).xy + h_sd); \
  float down_sd = float(q_sd.y >= 0); \
  R = lerp(lerp(rad_sd.x, rad_sd.w, down_sd), lerp(rad_sd.y, rad_sd.z, down_sd), float(q_sd.x >= 0)); \
  float2 a_sd = abs(q_sd) - h_sd + R; \
  OUT = length(max(a_sd, 0)) + min(max(a_sd.x, a_sd.y), 0) - R; }

// OUT = coverage of the unit pixel around P: exact area for square corners.
#define RECT_COVERAGE(OUT, P, RECT, RADII) { \
  float2 p_rc = (P); \
  float4 rect_rc = (RECT); \
  float4 radii_rc = (RADII); \
  float d_rc; \
  float r_rc; \
  SD_ROUND_RECT(d_rc, r_rc, p_rc, rect_rc, radii_rc) \
  float2 c_rc = saturate(min(rect_rc.xy + rect_rc.zw, p_rc + 0.5) - max(rect_rc.xy, p_rc - 0.5)); \
  OUT = lerp(c_rc.x * c_rc.y, saturate(0.5 - d_rc), float(r_rc > 0)); }

// One of LOCAL_COVERAGE's 16 samples, written out (a loop came out wrong under Wine).
#define COVERAGE_SAMPLE(SAMPLE_I, SAMPLE_J) { \
  float2 q_lc; \
  float2 at_cs = f_lc.s + float2(((SAMPLE_I) + 0.5) / 4 - 0.5, ((SAMPLE_J) + 0.5) / 4 - 0.5); \
  LOCAL_OF(q_lc, f_lc, at_cs) \
  float e_lc; \
  float s_lc; \
  SD_ROUND_RECT(e_lc, s_lc, q_lc, rect_lc, radii_lc) \
  in_lc = in_lc + float(e_lc <= 0); }

// OUT = coverage of the shape at local point P of the fragment with frame F: transformed
// instances take 16 samples near an edge, each where the software renderer takes it.
#define LOCAL_COVERAGE(OUT, P, RECT, RADII, F) { \
  float2 pin_lc = (P); \
  float4 rect_lc = (RECT); \
  float4 radii_lc = (RADII); \
  Frame f_lc = F; \
  float out_lc = 0; \
  if (f_lc.transformed < 0.5) { \
    RECT_COVERAGE(out_lc, pin_lc, rect_lc, radii_lc) \
  } else { \
    float2 p_lc; \
    float2 a_lc; \
    float2 b_lc; \
    LOCAL_OF(p_lc, f_lc, f_lc.s) \
    LOCAL_OF(a_lc, f_lc, f_lc.s + float2(0.5, 0.5)) \
    LOCAL_OF(b_lc, f_lc, f_lc.s + float2(0.5, -0.5)) \
    a_lc = a_lc - p_lc; \
    b_lc = b_lc - p_lc; \
    float reach_lc = 2 * max(abs(a_lc.x) + abs(a_lc.y), abs(b_lc.x) + abs(b_lc.y)); \
    float d_lc; \
    float r_lc; \
    SD_ROUND_RECT(d_lc, r_lc, p_lc, rect_lc, radii_lc) \
    out_lc = float(d_lc < 0); \
    if (abs(d_lc) <= reach_lc) { \
      float in_lc = 0; \
      COVERAGE_SAMPLE(0, 0) \
      COVERAGE_SAMPLE(0, 1) \
      COVERAGE_SAMPLE(0, 2) \
      COVERAGE_SAMPLE(0, 3) \
      COVERAGE_SAMPLE(1, 0) \
      COVERAGE_SAMPLE(1, 1) \
      COVERAGE_SAMPLE(1, 2) \
      COVERAGE_SAMPLE(1, 3) \
      COVERAGE_SAMPLE(2, 0) \
      COVERAGE_SAMPLE(2, 1) \
      COVERAGE_SAMPLE(2, 2) \
      COVERAGE_SAMPLE(2, 3) \
      COVERAGE_SAMPLE(3, 0) \
      COVERAGE_SAMPLE(3, 1) \
      COVERAGE_SAMPLE(3, 2) \
      COVERAGE_SAMPLE(3, 3) \
      out_lc = in_lc / 16; \
    } \
  } \
  OUT = out_lc; }

// ===== Clip and sampling =====

// OUT = the clip's coverage of fragment I with frame F, by clip mode: 0 a rounded rectangle,
// 1 a mask, 2 a rectangle and a mask, 3 nothing to clip.
#define CLIP_COVERAGE(OUT, I, F) { \
  float mode_cc = (I).t1.w; \
  float4 clip_cc = (I).clip; \
  float4 clipr_cc = (I).clipr; \
  float2 pt_cc = (I).pt.xy; \
  Frame f_cc = F; \
  float out_cc = 1; \
  float4 none_cc = float4(0, 0, 0, 0); \
  if (mode_cc < 0.5) { \
    RECT_COVERAGE(out_cc, f_cc.s, clip_cc, clipr_cc) \
  } else if (mode_cc > 2.5) { \
    out_cc = 1; \
  } else if (mode_cc > 1.5) { \
    float k_cc; \
    LOCAL_COVERAGE(k_cc, pt_cc, clip_cc, none_cc, f_cc) \
    out_cc = k_cc * clipTex.Sample(samp, (f_cc.s - clipr_cc.xy) / clipr_cc.zw).a; \
  } else { \
    out_cc = clipTex.Sample(samp, (f_cc.s - clip_cc.xy) / clip_cc.zw).a; \
  } \
  OUT = out_cc; }

// OUT = TEX at UV; for transformed instances UV is first kept half a texel inside the cell
// (one texel a pixel: the cell's texture size over its quad's size).
#define SAMPLE_LOCAL(OUT, TEX, UVIN, I, F) { \
  float2 uv_sl = (UVIN); \
  if (F.transformed > 0.5) { \
    float2 half_sl = abs((I).widths.zw - (I).widths.xy) / max((I).rect.zw, 1) * 0.5; \
    float2 lo_sl = min((I).widths.xy, (I).widths.zw) + half_sl; \
    float2 hi_sl = max((I).widths.xy, (I).widths.zw) - half_sl; \
    uv_sl = clamp(uv_sl, lo_sl, max(lo_sl, hi_sl)); \
  } \
  OUT = TEX.Sample(samp, uv_sl); }

// OUT = the image at UV within the source rectangle (UV slot), SIZE its texel size, DTEX the
// change of the texture coordinates over one screen pixel; pixel art when PIXELATED.
#define SAMPLE_IMAGE(OUT, UVIN, I, SIZE, PIXELATED, DTEX) { \
  float2 uv_si = (UVIN); \
  float2 lo_si = min((I).widths.xy, (I).widths.zw); \
  float2 hi_si = max((I).widths.xy, (I).widths.zw); \
  if ((PIXELATED) > 0.5) { \
    float2 tc_si = uv_si * (SIZE) - 0.5; \
    float2 i_si = floor(tc_si); \
    float2 f_si = saturate((tc_si - i_si - 0.5) / clamp((DTEX) * (SIZE), 0.00001, 1) + 0.5); \
    uv_si = (i_si + f_si + 0.5) / (SIZE); \
  } \
  uv_si = clamp(uv_si, lo_si + 0.5 / (SIZE), max(lo_si + 0.5 / (SIZE), hi_si - 0.5 / (SIZE))); \
  OUT = imageTex.Sample(samp, uv_si); }

// ===== Colour and text coverage =====

#define PREMUL(C) float4((C).rgb * (C).a, (C).a)
// OUT = C's colour without its alpha (0 when the alpha is 0).
#define UNPREMUL(OUT, C) { \
  float ok_up = float((C).a != 0); \
  OUT = (C).rgb / lerp(1, (C).a, ok_up) * ok_up; }
#define TINT(C, T) ((C) * float4((T).rgb * (T).a, (T).a))

// OUT = the text coverage of glyph coverage A in straight colour C (float3).
#define TEXT_COVERAGE(OUT, A, C, CONTRAST, BOOST, RATIOS) { \
  float3 c_tc = (C); \
  float k_tc = (CONTRAST) * saturate(3 - 4 * dot(c_tc, float3(0.30, 0.59, 0.11))) + (BOOST); \
  float a_tc = (A) * (k_tc + 1) / ((A) * k_tc + 1); \
  float f_tc = dot(c_tc, float3(0.25, 0.5, 0.25)); \
  OUT = saturate(a_tc + a_tc * (1 - a_tc) * (((RATIOS).x * f_tc + (RATIOS).y) * a_tc + ((RATIOS).z * f_tc + (RATIOS).w))); }

// ===== The vertex program =====

VSOut vs(uint v : SV_VertexID, Inst i) {
  VSOut o;
  float2 corner = float2(float(v & 1), float(v >> 1));
  float kind = i.params.x;
  float g = float(kind < 0.5) + float(kind > 5.5) + float(kind > 0.5) * float(kind < 1.5) * (3 * i.params.z + 1);
  float2 origin = i.rect.xy - g;
  float2 size = i.rect.zw + 2 * g;
  float2 p = origin + corner * size;
  float A = i.t0.x;
  float C = i.t0.y;
  float B = i.t1.x;
  float D = i.t1.y;
  float G = i.t2.x;
  float H = i.t2.y;
  float3 h = float3(A * p.x + C * p.y + i.t0.z, B * p.x + D * p.y + i.t1.z, G * p.x + H * p.y + 1);
  if (i.t0.w > 0.5) {
    if (h.z > 0) {
      // The local size of one frame pixel at this corner, from the map's Jacobian there.
      float2 s = h.xy / h.z;
      float a = (A - s.x * G) / h.z;
      float c = (C - s.x * H) / h.z;
      float b = (B - s.y * G) / h.z;
      float d = (D - s.y * H) / h.z;
      float det = abs(a * d - b * c);
      float2 grow = float2(abs(d) + abs(c), abs(b) + abs(a)) / max(det, 1e-20);
      origin = origin - grow;
      size = size + 2 * grow;
      p = origin + corner * size;
      h = float3(A * p.x + C * p.y + i.t0.z, B * p.x + D * p.y + i.t1.z, G * p.x + H * p.y + 1);
    }
  }
  o.pos = float4(2 * h.x / viewport.x - h.z, -2 * h.y / viewport.y + h.z, 0, h.z);
  o.pt = float4(p, i.uv.xy + (p - i.rect.xy) / i.rect.zw * (i.uv.zw - i.uv.xy));
  o.rect = i.rect;
  o.radii = i.radii;
  o.inner = i.inner;
  o.color = i.color;
  o.color2 = i.color2;
  o.border = i.border;
  o.grad = i.grad;
  o.widths = i.uv;
  o.clip = i.clip;
  o.clipr = i.clipr;
  o.params = i.params;
  o.t0 = i.t0;
  o.t1 = i.t1;
  o.t2 = i.t2;
  return o;
}

#ifndef EFFECT

// ===== Paints, shadows and dashes =====

Texture2D<float4> passSrc : register(t4);
Texture2D<float4> stopsTex : register(t10);

cbuffer PassConstants : register(b1) {
  int2 Origin;
  int2 Limit;
  int2 Shift;
  int2 Dir;
  int Down;
  int Radius;
  float Sigma;
  int Mode;
  // A blur wider than the written-out taps: this pass adds the taps Base - 24 to Base + 24
  // (those within Radius), divided by Total, the sum of all 2 Radius + 1 weights.
  int Base;
  float Total;
  int2 Unused;
};

#define TO_LINEAR(OUT, C) { \
  float3 c_tl = (C); \
  OUT = lerp(c_tl / 12.92, pow(max((c_tl + 0.055) / 1.055, 0), 2.4), float3(c_tl > 0.04045)); }
#define TO_SRGB(OUT, C) { \
  float3 c_ts = max((C), 0); \
  OUT = lerp(c_ts * 12.92, 1.055 * pow(c_ts, 1 / 2.4) - 0.055, float3(c_ts > 0.0031308)); }
// The signed cube root.
#define CBRT(V) ((float((V) > 0) - float((V) < 0)) * pow(abs(V), 1.0 / 3.0))

#define OKLAB(OUT, RGB) { \
  float3 rgb_ok = (RGB); \
  float3 l_ok; \
  TO_LINEAR(l_ok, rgb_ok) \
  float3 lms_ok = float3(dot(l_ok, float3(0.4122214708, 0.5363325363, 0.0514459929)), \
                         dot(l_ok, float3(0.2119034982, 0.6806995451, 0.1073969566)), \
                         dot(l_ok, float3(0.0883024619, 0.2817188376, 0.6299787005))); \
  lms_ok = float3(CBRT(lms_ok.x), CBRT(lms_ok.y), CBRT(lms_ok.z)); \
  OUT = float3(dot(lms_ok, float3(0.2104542553, 0.7936177850, -0.0040720468)), \
               dot(lms_ok, float3(1.9779984951, -2.4285922050, 0.4505937099)), \
               dot(lms_ok, float3(0.0259040371, 0.7827717662, -0.8086757660))); }

#define FROM_OKLAB(OUT, LAB) { \
  float3 lab_fo = (LAB); \
  float3 lms_fo = float3(dot(lab_fo, float3(1, 0.3963377774, 0.2158037573)), \
                         dot(lab_fo, float3(1, -0.1055613458, -0.0638541728)), \
                         dot(lab_fo, float3(1, -0.0894841775, -1.2914855480))); \
  lms_fo = lms_fo * lms_fo * lms_fo; \
  float3 rgb_fo = float3(dot(lms_fo, float3(4.0767416621, -3.3077115913, 0.2309699292)), \
                         dot(lms_fo, float3(-1.2684380046, 2.6097574011, -0.3413193965)), \
                         dot(lms_fo, float3(-0.0041960863, -0.7034186147, 1.7076147010))); \
  float3 out_fo; \
  TO_SRGB(out_fo, rgb_fo) \
  OUT = out_fo; }

// OUT = Oklab colours LA and LB of alphas AA and AB mixed by F, premultiplied, in sRGB.
#define MIX_OKLAB(OUT, LA, AA, LB, AB, F) { \
  float alpha_mo = lerp((AA), (AB), (F)); \
  float ok_mo = float(alpha_mo > 0); \
  float3 m_mo = ((LA) * (AA) * (1 - (F)) + (LB) * (AB) * (F)) / lerp(1, alpha_mo, ok_mo); \
  float3 rgb_mo; \
  FROM_OKLAB(rgb_mo, m_mo) \
  OUT = float4(saturate(rgb_mo) * alpha_mo, alpha_mo) * ok_mo; }

// Texel i of the stops texture, 1024 a row.
#define STOP_TEXEL(TEXEL_I) stopsTex.Load(int3((TEXEL_I) % 1024, (TEXEL_I) / 1024, 0))

// One stop of STOPS_AT's search, written out for the 2nd to the 31st (a loop came out wrong
// under Wine; a gradient has at most 32 stops).
#define STOPS_STEP(STOP_K) { \
  int k_ss = (STOP_K); \
  float at_sa = STOP_TEXEL(2 * (first_sa + k_ss) + 1).x; \
  float take_sa = float(at_sa > t_sa) * (1 - found_sa) * float((STOP_K) < n_sa - 1); \
  b_sa = int(lerp(float(b_sa), float(STOP_K), take_sa)); \
  found_sa = max(found_sa, take_sa); }

// OUT = the colour of gradient stops C2 = (first, count) at T, in Oklab when OK.
#define STOPS_AT(OUT, C2, T, OK) { \
  int first_sa = int((C2).x); \
  int n_sa = int((C2).y); \
  float4 out_sa = float4(0, 0, 0, 0); \
  float t_sa = (T); \
  float ok_sa = (OK); \
  if (n_sa > 0) { \
    float4 c0_sa = STOP_TEXEL(2 * first_sa); \
    float4 p0_sa = STOP_TEXEL(2 * first_sa + 1); \
    float4 cl_sa = STOP_TEXEL(2 * (first_sa + n_sa - 1)); \
    float4 pl_sa = STOP_TEXEL(2 * (first_sa + n_sa - 1) + 1); \
    if (t_sa <= p0_sa.x) { \
      out_sa = PREMUL(c0_sa); \
    } else if (t_sa >= pl_sa.x) { \
      out_sa = PREMUL(cl_sa); \
    } else { \
      int b_sa = n_sa - 1; \
      float found_sa = 0; \
      STOPS_STEP(1) \
      STOPS_STEP(2) \
      STOPS_STEP(3) \
      STOPS_STEP(4) \
      STOPS_STEP(5) \
      STOPS_STEP(6) \
      STOPS_STEP(7) \
      STOPS_STEP(8) \
      STOPS_STEP(9) \
      STOPS_STEP(10) \
      STOPS_STEP(11) \
      STOPS_STEP(12) \
      STOPS_STEP(13) \
      STOPS_STEP(14) \
      STOPS_STEP(15) \
      STOPS_STEP(16) \
      STOPS_STEP(17) \
      STOPS_STEP(18) \
      STOPS_STEP(19) \
      STOPS_STEP(20) \
      STOPS_STEP(21) \
      STOPS_STEP(22) \
      STOPS_STEP(23) \
      STOPS_STEP(24) \
      STOPS_STEP(25) \
      STOPS_STEP(26) \
      STOPS_STEP(27) \
      STOPS_STEP(28) \
      STOPS_STEP(29) \
      STOPS_STEP(30) \
      float4 ca_sa = STOP_TEXEL(2 * (first_sa + b_sa - 1)); \
      float4 pa_sa = STOP_TEXEL(2 * (first_sa + b_sa - 1) + 1); \
      float4 cb_sa = STOP_TEXEL(2 * (first_sa + b_sa)); \
      float4 pb_sa = STOP_TEXEL(2 * (first_sa + b_sa) + 1); \
      float f_sa = saturate((t_sa - pa_sa.x) / max(pb_sa.x - pa_sa.x, 0.000001)); \
      if (ok_sa > 0.5) { \
        MIX_OKLAB(out_sa, pa_sa.yzw, ca_sa.a, pb_sa.yzw, cb_sa.a, f_sa) \
      } else { \
        out_sa = lerp(PREMUL(ca_sa), PREMUL(cb_sa), f_sa); \
      } \
    } \
  } \
  OUT = out_sa; }

// OUT = atan2(Y, X) within 1e-5 radians.
#define ATAN2(OUT, Y, X) { \
  float ax_at = abs(X); \
  float ay_at = abs(Y); \
  float a_at = min(ax_at, ay_at) / max(max(ax_at, ay_at), 1e-30); \
  float s_at = a_at * a_at; \
  float r_at = ((((-0.0134804700 * s_at + 0.0574773140) * s_at - 0.1212390710) * s_at + 0.1956359250) * s_at - 0.3329946950) * s_at * a_at + a_at; \
  r_at = lerp(r_at, 1.5707963268 - r_at, float(ay_at > ax_at)); \
  r_at = lerp(r_at, 3.1415926536 - r_at, float((X) < 0)); \
  OUT = lerp(r_at, -r_at, float((Y) < 0)); }

// OUT = the premultiplied paint of MODE at local point P.
#define PAINT(OUT, P, MODE, RECT, C1, C2, G) { \
  float2 p_pt = (P); \
  float m_pt = (MODE); \
  float4 rect_pt = (RECT); \
  float4 c1_pt = (C1); \
  float4 c2_pt = (C2); \
  float4 g_pt = (G); \
  float4 out_pt = float4(0, 0, 0, 0); \
  float2 d_pt = g_pt.zw - g_pt.xy; \
  float proj_pt = dot(p_pt - g_pt.xy, d_pt) / max(dot(d_pt, d_pt), 0.0001); \
  if (m_pt < 0.5) { \
    out_pt = PREMUL(c1_pt); \
  } else if (m_pt < 2.5) { \
    float t_pt = saturate(proj_pt); \
    if (m_pt < 1.5) { \
      out_pt = lerp(PREMUL(c1_pt), PREMUL(c2_pt), t_pt); \
    } else { \
      float3 la_pt; \
      float3 lb_pt; \
      float3 ra_pt = c1_pt.rgb; \
      float3 rb_pt = c2_pt.rgb; \
      float aa_pt = c1_pt.a; \
      float ab_pt = c2_pt.a; \
      OKLAB(la_pt, ra_pt) \
      OKLAB(lb_pt, rb_pt) \
      MIX_OKLAB(out_pt, la_pt, aa_pt, lb_pt, ab_pt, t_pt) \
    } \
  } else if (m_pt < 3.5) { \
    float s_pt = dot(p_pt - rect_pt.xy, g_pt.xy); \
    float phase_pt = s_pt - g_pt.w * floor(s_pt / g_pt.w); \
    float cov_pt = saturate(0.5 - min(max(-phase_pt, phase_pt - g_pt.z), g_pt.w - phase_pt)); \
    out_pt = PREMUL(c1_pt) * cov_pt + PREMUL(c2_pt) * (1 - cov_pt); \
  } else { \
    float t_pt = proj_pt; \
    if (m_pt > 5.5) { \
      if (m_pt < 7.5) { \
        float ang_pt; \
        float ay_pt = p_pt.x - g_pt.x; \
        float ax_pt = -(p_pt.y - g_pt.y); \
        ATAN2(ang_pt, ay_pt, ax_pt) \
        t_pt = (ang_pt - g_pt.z) * 0.15915494309189535; \
        t_pt = t_pt - floor(t_pt); \
      } else { \
        t_pt = length(p_pt - g_pt.xy) / max(g_pt.z, 0.0001); \
      } \
    } \
    float odd_pt = float(abs(m_pt - 2 * floor(m_pt / 2) - 1) < 0.5); \
    STOPS_AT(out_pt, c2_pt, t_pt, odd_pt) \
  } \
  OUT = out_pt; }

// OUT = the error function at the two values of X.
#define ERF2(OUT, X) { \
  float2 x_ef = (X); \
  float2 s_ef = float2(x_ef > 0) - float2(x_ef < 0); \
  float2 a_ef = abs(x_ef); \
  float2 t_ef = 1 + 0.278393 * a_ef + 0.230389 * a_ef * a_ef + 0.078108 * a_ef * a_ef * a_ef * a_ef; \
  float2 t2_ef = t_ef * t_ef; \
  OUT = s_ef - s_ef / (t2_ef * t2_ef); }

// One of BOX_SHADOW's four samples along y, written out four times (a loop over them came out
// wrong under Wine).
#define BOX_SHADOW_STEP { \
    float yk_bs = start_bs + (k_bs + 0.5) * step_bs; \
    float y_bs = q_bs.y - yk_bs; \
    float dl_bs = min(h_bs.y - corner_bs - abs(y_bs), 0); \
    float curved_bs = h_bs.x - corner_bs + pow(max(0, corner_bs * corner_bs - dl_bs * dl_bs), 0.5); \
    float2 e_bs; \
    float2 x_bs = float2(q_bs.x + curved_bs, q_bs.x - curved_bs) * 0.70710678118 / sigma_bs; \
    ERF2(e_bs, x_bs) \
    float g_bs = pow(2.718281828459045, -yk_bs * yk_bs / (2 * sigma_bs * sigma_bs)) / (2.50662827463 * sigma_bs); \
    sum_bs = sum_bs + ((0.5 + 0.5 * e_bs.x) - (0.5 + 0.5 * e_bs.y)) * g_bs * step_bs; }

// OUT = the shadow of the rounded box RECT (corner CORNER) blurred by SIGMA at local point P:
// exact along x, four samples along y.
#define BOX_SHADOW(OUT, P, RECT, SIGMA, CORNER) { \
  float sigma_bs = (SIGMA); \
  float corner_bs = (CORNER); \
  float2 h_bs = (RECT).zw * 0.5; \
  float2 q_bs = (P) - ((RECT).xy + h_bs); \
  float start_bs = clamp(-3 * (SIGMA), q_bs.y - h_bs.y, q_bs.y + h_bs.y); \
  float end_bs = clamp(3 * (SIGMA), q_bs.y - h_bs.y, q_bs.y + h_bs.y); \
  float step_bs = (end_bs - start_bs) / 4; \
  float sum_bs = 0; \
  float k_bs = 0; \
  BOX_SHADOW_STEP \
  k_bs = 1; \
  BOX_SHADOW_STEP \
  k_bs = 2; \
  BOX_SHADOW_STEP \
  k_bs = 3; \
  BOX_SHADOW_STEP \
  OUT = sum_bs; }

// OUT = the coverage of the dashes of a border of WIDTHS (top, right, bottom, left) at P.
#define DASH(OUT, P, RECT, WIDTHS) { \
  float2 q_da = (P) - (RECT).xy; \
  float w_da = (RECT).z; \
  float h_da = (RECT).w; \
  float4 wd_da = (WIDTHS); \
  float4 free_da = float4(wd_da == 0); \
  float4 d_da = lerp(float4(q_da.y, w_da - q_da.x, h_da - q_da.y, q_da.x) / lerp(wd_da, 1, free_da), \
                     1000000000, free_da); \
  float s_da = q_da.x; \
  float len_da = w_da; \
  float bw_da = wd_da.x; \
  float best_da = d_da.x; \
  float take_da = float(d_da.y < best_da); \
  s_da = lerp(s_da, q_da.y, take_da); len_da = lerp(len_da, h_da, take_da); \
  bw_da = lerp(bw_da, wd_da.y, take_da); best_da = lerp(best_da, d_da.y, take_da); \
  take_da = float(d_da.z < best_da); \
  s_da = lerp(s_da, w_da - q_da.x, take_da); len_da = lerp(len_da, w_da, take_da); \
  bw_da = lerp(bw_da, wd_da.z, take_da); best_da = lerp(best_da, d_da.z, take_da); \
  take_da = float(d_da.w < best_da); \
  s_da = lerp(s_da, h_da - q_da.y, take_da); len_da = lerp(len_da, h_da, take_da); \
  bw_da = lerp(bw_da, wd_da.w, take_da); \
  float n_da = max(1, floor((len_da / (3 * bw_da) + 1) * 0.5 + 0.5)); \
  n_da = n_da + float(n_da * 6 * bw_da <= len_da); \
  n_da = n_da - float((n_da - 1) * 6 * bw_da > len_da); \
  float seg_da = len_da / (2 * n_da - 1); \
  float k_da = floor(s_da / seg_da); \
  float in_da = s_da - k_da * seg_da; \
  float edge_da = min(in_da, seg_da - in_da); \
  float gap_da = float(abs(k_da - 2 * floor(k_da / 2)) > 0.5); \
  OUT = lerp(saturate(0.5 + edge_da), saturate(0.5 - edge_da), gap_da); }

// ===== The pixel program =====

PSOut ps(VSOut i) {
  PSOut o;
  Frame f;
  FRAME_OF(f, i, i.pos.xy)
  float kind = i.params.x;
  float2 p = i.pt.xy;
  float4 zero4 = float4(0, 0, 0, 0);
  // The edge of a turned glyph's quad.
  float gc = 1;
  if (f.transformed > 0.5) {
    LOCAL_COVERAGE(gc, p, i.rect, zero4, f)
  }
  float clip;
  CLIP_COVERAGE(clip, i, f)
  float4 result = zero4;
  if (kind > 4.5 && kind < 5.5) {
    // Subpixel glyphs: their own two outputs.
    float4 c;
    PAINT(c, p, i.params.z, i.rect, i.color, i.color2, i.grad)
    float3 straight;
    UNPREMUL(straight, c)
    float4 t;
    SAMPLE_LOCAL(t, colorTex, i.pt.zw, i, f)
    if (f.transformed > 0.5) {
      float cov;
      TEXT_COVERAGE(cov, (t.r + t.g + t.b) / 3, straight, i.inner.x, i.inner.y, i.radii)
      o.color = c * cov * gc * clip * i.params.w;
      o.alpha = o.color.aaaa;
    } else {
      float3 w;
      float wr;
      float wg;
      float wb;
      TEXT_COVERAGE(wr, t.r, straight.rrr, i.inner.x, i.inner.y, i.radii)
      TEXT_COVERAGE(wg, t.g, straight.ggg, i.inner.x, i.inner.y, i.radii)
      TEXT_COVERAGE(wb, t.b, straight.bbb, i.inner.x, i.inner.y, i.radii)
      w = float3(wr, wg, wb) * c.a * clip * i.params.w;
      float wa = (w.r + w.g + w.b) / 3;
      o.color = float4(straight * w, wa);
      o.alpha = float4(w, wa);
    }
  } else {
  // One way out of the program: a return inside a branch came out wrong under Wine.
  if (kind < 0.5) {
    float outer;
    LOCAL_COVERAGE(outer, p, i.rect, i.radii, f)
    float painted = float(i.params.y > 1.5);
    float4 pc;
    PAINT(pc, p, i.params.z, i.rect, i.color, i.color2, i.grad)
    float4 inside = lerp(pc, PREMUL(i.color), painted) * outer;
    float4 wd = i.widths;
    if (wd.x > 0 || wd.y > 0 || wd.z > 0 || wd.w > 0) {
      float4 innerRect = float4(i.rect.x + wd.w, i.rect.y + wd.x, i.rect.z - wd.y - wd.w, i.rect.w - wd.z - wd.x);
      float inner = 0;
      if (innerRect.z > 0 && innerRect.w > 0) {
        LOCAL_COVERAGE(inner, p, innerRect, i.inner, f)
      }
      float bc = saturate(outer - inner);
      if (i.params.y - 2 * painted > 0.5) {
        float dc;
        DASH(dc, p, i.rect, wd)
        bc = bc * dc;
      }
      float4 border = lerp(PREMUL(i.border), pc * PREMUL(i.border), painted) * bc;
      result = border + inside * (1 - border.a);
    } else {
      result = inside;
    }
  } else if (kind < 1.5) {
    float sigma = i.params.z;
    if (i.params.y > 0.5) {
      float hole = 0;
      if (i.widths.z > 0 && i.widths.w > 0) {
        if (sigma > 0) {
          float4 ar = abs(i.inner);
          BOX_SHADOW(hole, p, i.widths, sigma, max(max(ar.x, ar.y), max(ar.z, ar.w)))
        } else {
          LOCAL_COVERAGE(hole, p, i.widths, i.inner, f)
        }
      }
      float box;
      LOCAL_COVERAGE(box, p, i.rect, i.radii, f)
      result = PREMUL(i.color) * box * (1 - hole);
    } else {
      float s;
      if (sigma > 0) {
        float4 ar = abs(i.radii);
        BOX_SHADOW(s, p, i.rect, sigma, max(max(ar.x, ar.y), max(ar.z, ar.w)))
      } else {
        LOCAL_COVERAGE(s, p, i.rect, i.radii, f)
      }
      if (i.widths.z > 0 && i.widths.w > 0) {
        float cast;
        LOCAL_COVERAGE(cast, p, i.widths, i.inner, f)
        s = s * (1 - cast);
      }
      result = PREMUL(i.color) * s;
    }
  } else if (kind < 2.5) {
    float4 c;
    PAINT(c, p, i.params.z, i.rect, i.color, i.color2, i.grad)
    float4 m;
    SAMPLE_LOCAL(m, maskTex, i.pt.zw, i, f)
    float3 straight;
    UNPREMUL(straight, c)
    float cov;
    TEXT_COVERAGE(cov, m.r, straight, i.inner.x, i.inner.y, i.radii)
    result = c * cov * gc;
  } else if (kind < 3.5) {
    float4 t;
    SAMPLE_LOCAL(t, colorTex, i.pt.zw, i, f)
    result = t * i.color.a * gc;
  } else {
    // Images: the change of the texture coordinates over a screen pixel, from the map.
    float2 k = (i.widths.zw - i.widths.xy) / i.rect.zw;
    float2 dtex = abs(k);
    if (f.transformed > 0.5) {
      float2 l0;
      float2 lx;
      float2 ly;
      LOCAL_OF(l0, f, f.s)
      LOCAL_OF(lx, f, f.s + float2(1, 0))
      LOCAL_OF(ly, f, f.s + float2(0, 1))
      dtex = abs((lx - l0) * k) + abs((ly - l0) * k);
    }
    float4 t;
    SAMPLE_IMAGE(t, i.pt.zw, i, max(pad, 1), i.params.z, dtex)
    if (i.params.y > 0.5) t.rgb = dot(t.rgb, float3(0.2126, 0.7152, 0.0722)).xxx;
    float cov;
    LOCAL_COVERAGE(cov, p, i.rect, i.radii, f)
    result = TINT(t, i.color) * cov;
  }
  o.color = result * clip * i.params.w;
  o.alpha = o.color.aaaa;
  }
  return o;
}

// ===== The backdrop passes =====

struct PassOut {
  float4 pos : SV_Position;
};

PassOut passvs(uint v : SV_VertexID) {
  PassOut o;
  o.pos = float4(2 * float(v & 1) - 1, 2 * float(v >> 1) - 1, 0, 1);
  return o;
}

// The passes' taps are written out: under Wine loops come out wrong (for and while alike), so
// every tap is a macro with literal offsets, and branches skip the taps a pass does not use.

// One tap of downps: the source pixel at offset (X, Y) of the square, beyond the limit
// transparent with PassClear, else the limit's pixel repeated.
#define DOWN_TAP(X, Y) { \
  int2 at_dt = o + int2(X, Y); \
  float beyond_dt = saturate(float(at_dt.x > Limit.x) + float(at_dt.y > Limit.y)) * clear; \
  sum = sum + passSrc.Load(int3(min(at_dt, Limit) - Shift, 0)) * (1 - beyond_dt); }

// Down is 1, 2, 4 or 8.
float4 downps(PassOut i) : SV_Target {
  int2 t = int2(i.pos.xy);
  int2 o = Origin + t * Down;
  float4 sum = float4(0, 0, 0, 0);
  float clear = float(Mode - 2 * (Mode / 2) == 1);
  DOWN_TAP(0, 0)
  if (Down > 1) {
    DOWN_TAP(1, 0) DOWN_TAP(0, 1) DOWN_TAP(1, 1)
  }
  if (Down > 2) {
    DOWN_TAP(2, 0) DOWN_TAP(3, 0) DOWN_TAP(2, 1) DOWN_TAP(3, 1) DOWN_TAP(0, 2) DOWN_TAP(1, 2)
    DOWN_TAP(2, 2) DOWN_TAP(3, 2) DOWN_TAP(0, 3) DOWN_TAP(1, 3) DOWN_TAP(2, 3) DOWN_TAP(3, 3)
  }
  if (Down > 4) {
    DOWN_TAP(4, 0) DOWN_TAP(5, 0) DOWN_TAP(6, 0) DOWN_TAP(7, 0) DOWN_TAP(4, 1) DOWN_TAP(5, 1)
    DOWN_TAP(6, 1) DOWN_TAP(7, 1) DOWN_TAP(4, 2) DOWN_TAP(5, 2) DOWN_TAP(6, 2) DOWN_TAP(7, 2)
    DOWN_TAP(4, 3) DOWN_TAP(5, 3) DOWN_TAP(6, 3) DOWN_TAP(7, 3) DOWN_TAP(0, 4) DOWN_TAP(1, 4)
    DOWN_TAP(2, 4) DOWN_TAP(3, 4) DOWN_TAP(4, 4) DOWN_TAP(5, 4) DOWN_TAP(6, 4) DOWN_TAP(7, 4)
    DOWN_TAP(0, 5) DOWN_TAP(1, 5) DOWN_TAP(2, 5) DOWN_TAP(3, 5) DOWN_TAP(4, 5) DOWN_TAP(5, 5)
    DOWN_TAP(6, 5) DOWN_TAP(7, 5) DOWN_TAP(0, 6) DOWN_TAP(1, 6) DOWN_TAP(2, 6) DOWN_TAP(3, 6)
    DOWN_TAP(4, 6) DOWN_TAP(5, 6) DOWN_TAP(6, 6) DOWN_TAP(7, 6) DOWN_TAP(0, 7) DOWN_TAP(1, 7)
    DOWN_TAP(2, 7) DOWN_TAP(3, 7) DOWN_TAP(4, 7) DOWN_TAP(5, 7) DOWN_TAP(6, 7) DOWN_TAP(7, 7)
  }
  return sum / float(Down * Down);
}

// One tap of blurps at offset Base + O along Dir: weight exp(-o^2 / (2 Sigma^2)), 1 when Sigma
// is 0, none beyond Radius; with PassClear a tap beyond the ends adds nothing but still counts
// in the divisor.
#define BLUR_TAP(O) { \
  int o_bt = Base + (O); \
  float w_bt = lerp(1, pow(2.718281828459045, -float(o_bt * o_bt) / max(2 * Sigma * Sigma, 1e-30)), float(Sigma > 0)); \
  w_bt = w_bt * float(abs(o_bt) <= Radius); \
  int2 q_bt = t + Dir * o_bt; \
  float outside_bt = saturate(float(q_bt.x < 0) + float(q_bt.y < 0) + float(q_bt.x > Limit.x) + float(q_bt.y > Limit.y)) * clear; \
  sum = sum + passSrc.Load(int3(clamp(q_bt, int2(0, 0), Limit), 0)) * w_bt * (1 - outside_bt); \
  total = total + w_bt; }

// Radius up to 24 (MaxPassRadius) is one pass; a wider blur is the sum of passes of 49 taps
// each (Base apart by 49), added up in a float target.
float4 blurps(PassOut i) : SV_Target {
  int2 t = int2(i.pos.xy);
  float4 sum = float4(0, 0, 0, 0);
  float total = 0;
  float clear = float(Mode - 2 * (Mode / 2) == 1);
  int reach = Radius;
  if (Base != 0 || Total > 0) reach = 24;
  BLUR_TAP(0)
  if (reach >= 1) { BLUR_TAP(-1) BLUR_TAP(1) }
  if (reach >= 2) { BLUR_TAP(-2) BLUR_TAP(2) }
  if (reach >= 3) { BLUR_TAP(-3) BLUR_TAP(3) }
  if (reach >= 4) { BLUR_TAP(-4) BLUR_TAP(4) }
  if (reach >= 5) { BLUR_TAP(-5) BLUR_TAP(5) }
  if (reach >= 6) { BLUR_TAP(-6) BLUR_TAP(6) }
  if (reach >= 7) { BLUR_TAP(-7) BLUR_TAP(7) }
  if (reach >= 8) { BLUR_TAP(-8) BLUR_TAP(8) }
  if (reach >= 9) { BLUR_TAP(-9) BLUR_TAP(9) }
  if (reach >= 10) { BLUR_TAP(-10) BLUR_TAP(10) }
  if (reach >= 11) { BLUR_TAP(-11) BLUR_TAP(11) }
  if (reach >= 12) { BLUR_TAP(-12) BLUR_TAP(12) }
  if (reach >= 13) { BLUR_TAP(-13) BLUR_TAP(13) }
  if (reach >= 14) { BLUR_TAP(-14) BLUR_TAP(14) }
  if (reach >= 15) { BLUR_TAP(-15) BLUR_TAP(15) }
  if (reach >= 16) { BLUR_TAP(-16) BLUR_TAP(16) }
  if (reach >= 17) { BLUR_TAP(-17) BLUR_TAP(17) }
  if (reach >= 18) { BLUR_TAP(-18) BLUR_TAP(18) }
  if (reach >= 19) { BLUR_TAP(-19) BLUR_TAP(19) }
  if (reach >= 20) { BLUR_TAP(-20) BLUR_TAP(20) }
  if (reach >= 21) { BLUR_TAP(-21) BLUR_TAP(21) }
  if (reach >= 22) { BLUR_TAP(-22) BLUR_TAP(22) }
  if (reach >= 23) { BLUR_TAP(-23) BLUR_TAP(23) }
  if (reach >= 24) { BLUR_TAP(-24) BLUR_TAP(24) }
  return sum / lerp(total, Total, float(Total > 0));
}

#endif
