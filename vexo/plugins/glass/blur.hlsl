// The blur effect's pixel program, written against the effect head of the Direct3D renderer:
// one level of a blur, the same steps as the CPU form (blurPixels::Color). p0 = the mask's
// line (start, end), p1 = (wanted blur at its start and end, the level's band lo, hi),
// p2 = (extra saturation, brightness offset, amount of the colour, 0), p3 = the colour.

// OUT = 1 when the four floats of V are all finite, else 0 (no isnan in Wine's compiler).
#define FINITE4(OUT, V) { \
  float4 v_f4 = (V); \
  float4 bad_f4 = float4(v_f4 != v_f4) + float4(abs(v_f4) > 3.4e38); \
  OUT = float(dot(bad_f4, float4(1, 1, 1, 1)) == 0); }

// Rows that are no numbers blur evenly at full strength, untoned, as in the CPU form.
#define effect(OUT, P, E) { \
  Effect e_bl = E; \
  float2 p_bl = (P); \
  float4 line_bl = e_bl.p0; \
  float4 band_bl = e_bl.p1; \
  float4 tone_bl = e_bl.p2; \
  float4 color_bl = e_bl.p3; \
  float ok_bl; \
  FINITE4(ok_bl, line_bl) \
  if (ok_bl < 0.5) line_bl = float4(0, 0, 0, 0); \
  FINITE4(ok_bl, band_bl) \
  if (ok_bl < 0.5) band_bl = float4(1, 1, -1, 0); \
  float ok2_bl; \
  FINITE4(ok_bl, tone_bl) \
  FINITE4(ok2_bl, color_bl) \
  if (ok_bl * ok2_bl < 0.5) { \
    tone_bl = float4(0, 0, 0, 0); \
    color_bl = float4(0, 0, 0, 0); \
  } \
  float2 a_bl = line_bl.xy; \
  float2 d_bl = line_bl.zw - a_bl; \
  float l_bl = dot(d_bl, d_bl); \
  float t_bl = saturate(dot(p_bl - a_bl, d_bl) / max(l_bl, 0.0001)) * float(l_bl > 0); \
  float blur_bl = band_bl.x * (1 - t_bl) + band_bl.y * t_bl; \
  float span_bl = band_bl.w - band_bl.z; \
  float flat_bl = float(span_bl == 0); \
  float w_bl = saturate((blur_bl - band_bl.z) / lerp(span_bl, 1, flat_bl)); \
  w_bl = lerp(w_bl, float(blur_bl > band_bl.z), flat_bl); \
  float4 c_bl = float4(0, 0, 0, 0); \
  if (w_bl > 0) { \
    float4 s_bl; \
    SAMPLE_BACKDROP_RGBA(s_bl, e_bl, p_bl) \
    float y_bl = dot(s_bl.rgb, float3(0.2126, 0.7152, 0.0722)); \
    float3 rgb_bl = clamp(y_bl + (s_bl.rgb - y_bl) * (1 + tone_bl.x) + tone_bl.y * s_bl.a, 0, s_bl.a); \
    c_bl = float4(rgb_bl, s_bl.a); \
    c_bl = c_bl + (float4(color_bl.rgb, 1) - c_bl) * tone_bl.z; \
    c_bl = c_bl * w_bl; \
  } \
  OUT = c_bl; }
