// The glass effect's pixel program, written against the effect head of the Direct3D renderer:
// the same steps as the CPU form (pixels::Color), in the subset Wine's compiler takes (statement
// macros, no ternary, no sqrt, exp or sign: pow and comparisons as floats instead).
// p0 = (bezel, refraction, rim, rim width), p1 = tint, p2 = (low, high, curve, saturation),
// p3 = (cos light, sin light, 0, 0).

// OUT = how far the glass bends what shows through it T pixels inside its edge, as a fraction
// of the refraction, for a bezel B.
#define GLASS_LENS(OUT, T, B) { \
  float t_ln = (T); \
  float b_ln = (B); \
  float out_ln = 0; \
  if (b_ln > 0 && t_ln < b_ln) { \
    float u_ln = 1 - max(t_ln, 0) / b_ln; \
    float v_ln = max(1 - u_ln * u_ln * u_ln * u_ln, 0); \
    float a_ln = pow(v_ln * pow(v_ln, 0.5), 0.5); \
    float c_ln = u_ln * u_ln * u_ln; \
    float n_ln = length(float2(a_ln, c_ln)); \
    float s_ln = c_ln / max(n_ln, 1e-20); \
    float co_ln = a_ln / max(n_ln, 1e-20); \
    float s2_ln = s_ln / 1.5; \
    float co2_ln = pow(max(1 - s2_ln * s2_ln, 0), 0.5); \
    float den_ln = co_ln * co2_ln + s_ln * s2_ln; \
    out_ln = (s_ln * co2_ln - co_ln * s2_ln) / max(den_ln, 1e-20) / 1.1180340 * float(den_ln > 0); \
  } \
  OUT = out_ln; }

// OUT = the outward direction at P of the pane RECT with corner RADII: away from the centre of
// the widened corner circle in a corner, else along the nearer axis.
#define GLASS_NORMAL(OUT, P, RECT, RADII) { \
  float2 p_nm = (P); \
  float4 r_nm = (RECT); \
  float4 rad_nm = (RADII); \
  float2 h_nm = r_nm.zw * 0.5; \
  float2 q_nm = p_nm - (r_nm.xy + h_nm); \
  float down_nm = float(q_nm.y >= 0); \
  float k_nm = lerp(lerp(rad_nm.x, rad_nm.w, down_nm), lerp(rad_nm.y, rad_nm.z, down_nm), float(q_nm.x >= 0)); \
  k_nm = min(min(1.5 * max(k_nm, 0), h_nm.x), h_nm.y); \
  float2 a_nm = abs(q_nm) - (h_nm - k_nm); \
  float2 sg_nm = float2(float(q_nm.x > 0) - float(q_nm.x < 0), float(q_nm.y > 0) - float(q_nm.y < 0)); \
  float2 out_nm = lerp(float2(0, sg_nm.y), float2(sg_nm.x, 0), float(a_nm.x > a_nm.y)); \
  if (a_nm.x > 0 || a_nm.y > 0) { \
    float2 m_nm = max(a_nm, float2(0, 0)); \
    float l_nm = length(m_nm); \
    out_nm = sg_nm * m_nm / max(l_nm, 1e-30) * float(l_nm > 0); \
  } \
  OUT = out_nm; }

// OUT = colour C pressed into [low, high] along the curve, its colourfulness scaled (P2).
#define GLASS_TONE(OUT, C, P2) { \
  float3 c_tn = (C); \
  float4 p_tn = (P2); \
  float l_tn = dot(c_tn, float3(0.2126, 0.7152, 0.0722)); \
  float curve_tn = 1 - pow(max(1 - saturate(l_tn), 0), p_tn.z); \
  float t_tn = p_tn.x + (p_tn.y - p_tn.x) * curve_tn; \
  float k_tn = (p_tn.y - p_tn.x) * p_tn.w; \
  OUT = saturate(t_tn + (c_tn - l_tn) * k_tn); }

// OUT = 1 when the four floats of V are all finite, else 0 (no isnan in Wine's compiler).
#define GLASS_FINITE4(OUT, V) { \
  float4 v_g4 = (V); \
  float4 bad_g4 = float4(v_g4 != v_g4) + float4(abs(v_g4) > 3.4e38); \
  OUT = float(dot(bad_g4, float4(1, 1, 1, 1)) == 0); }

// Rows that are not all finite read as their neutral values, as in the CPU form.
#define effect(OUT, P, E) { \
  Effect e_gl = E; \
  float ok_gl; \
  GLASS_FINITE4(ok_gl, e_gl.p0) \
  if (ok_gl < 0.5) e_gl.p0 = float4(0, 0, 0, 1); \
  GLASS_FINITE4(ok_gl, e_gl.p1) \
  if (ok_gl < 0.5) e_gl.p1 = float4(0, 0, 0, 0); \
  GLASS_FINITE4(ok_gl, e_gl.p2) \
  if (ok_gl < 0.5) e_gl.p2 = float4(0, 1, 1, 1); \
  GLASS_FINITE4(ok_gl, e_gl.p3) \
  if (ok_gl < 0.5) e_gl.p3 = float4(0, 1, 0, 0); \
  float2 p_gl = (P); \
  float4 rect_gl = e_gl.rect; \
  float4 radii_gl = e_gl.radii; \
  float d_gl; \
  float r_gl; \
  SD_ROUND_RECT(d_gl, r_gl, p_gl, rect_gl, radii_gl) \
  float t_gl = max(-d_gl, 0); \
  float bezel_gl = e_gl.p0.x; \
  float band_gl = 3 * e_gl.p0.w; \
  float2 n_gl = float2(0, 0); \
  if (t_gl < bezel_gl || t_gl < band_gl) { \
    GLASS_NORMAL(n_gl, p_gl, rect_gl, radii_gl) \
  } \
  float2 q_gl = p_gl; \
  if (t_gl < bezel_gl) { \
    float l_gl; \
    GLASS_LENS(l_gl, t_gl, bezel_gl) \
    q_gl = p_gl - n_gl * e_gl.p0.y * l_gl; \
  } \
  float3 s_gl; \
  SAMPLE_BACKDROP(s_gl, e_gl, q_gl) \
  float4 p2_gl = e_gl.p2; \
  float3 c_gl; \
  GLASS_TONE(c_gl, s_gl, p2_gl) \
  c_gl = c_gl + (e_gl.p1.rgb - c_gl) * e_gl.p1.a; \
  if (e_gl.p0.z > 0 && t_gl < band_gl && e_gl.p0.w > 0) { \
    float lit_gl = abs(dot(n_gl, e_gl.p3.xy)); \
    float k_gl = t_gl / e_gl.p0.w; \
    c_gl = c_gl + (lit_gl - c_gl) * e_gl.p0.z * pow(2.718281828459045, -k_gl * k_gl); \
  } \
  OUT = float4(max(c_gl, float3(0, 0, 0)), 1); }
