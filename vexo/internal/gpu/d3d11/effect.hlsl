// The template every effect's pixel program is made from: the quad text (with EFFECT defined)
// comes first, then the head below, the effect's own code, and the tail after the line that
// splits them. In the same subset as the quad text: Wine's compiler calls no function of the
// program's own, so what the head offers and what an effect defines are statement macros, and
// a macro hands another macro only its own locals.
//
// An effect's code defines effect(OUT, P, E): OUT = the premultiplied colour at local point P
// (a float2) of the instance E (an Effect).

// The down-sampled, blurred copy of what lies under the effect.
Texture2D<float4> backdropTex : register(t3);

// What an effect reads of its instance.
struct Effect {
  float4 rect;
  // Top-left, top-right, bottom-right, bottom-left, as absolute values.
  float4 radii;
  float4 p0;
  float4 p1;
  float4 p2;
  float4 p3;
  float4 p4;
  // Where the backdrop's area starts in the frame, and its size in texels.
  float4 area;
  // The side of the squares the backdrop averages.
  float down;
  float4 transform0;
  float4 transform1;
  float4 transform2;
};

// OUT = the frame point of local point P under E's transform.
#define FRAME_POINT(OUT, E, P) { \
  float3 l_fp = float3((P), 1); \
  float3 h_fp = float3(dot((E).transform0.xyz, l_fp), dot((E).transform1.xyz, l_fp), \
                       dot(float3((E).transform2.xy, 1), l_fp)); \
  float ok_fp = float(h_fp.z != 0); \
  OUT = h_fp.xy / lerp(1, h_fp.z, ok_fp); }

// OUT = the backdrop texel TEXEL (a float2), kept inside SIZE.
#define BACKDROP_AT(OUT, TEXEL, SIZE) { \
  float2 at_ba = clamp((TEXEL), float2(0, 0), max((SIZE) - 1, float2(0, 0))); \
  OUT = backdropTex.Load(int3(int2(at_ba), 0)); }

// OUT = the premultiplied backdrop (with its alpha) at local point P of E, bilinear between
// the four texels around it, as the CPU form samples it.
#define SAMPLE_BACKDROP_RGBA(OUT, E, P) { \
  Effect e_sr = E; \
  float2 p_sr = (P); \
  float2 f_sr; \
  FRAME_POINT(f_sr, e_sr, p_sr) \
  float2 u_sr = (f_sr - e_sr.area.xy) / max(e_sr.down, 1) - 0.5; \
  float2 i_sr = floor(u_sr); \
  float2 w_sr = u_sr - i_sr; \
  float2 size_sr = e_sr.area.zw; \
  float2 t00_sr = i_sr; \
  float2 t10_sr = i_sr + float2(1, 0); \
  float2 t01_sr = i_sr + float2(0, 1); \
  float2 t11_sr = i_sr + float2(1, 1); \
  float4 c00_sr; \
  float4 c10_sr; \
  float4 c01_sr; \
  float4 c11_sr; \
  BACKDROP_AT(c00_sr, t00_sr, size_sr) \
  BACKDROP_AT(c10_sr, t10_sr, size_sr) \
  BACKDROP_AT(c01_sr, t01_sr, size_sr) \
  BACKDROP_AT(c11_sr, t11_sr, size_sr) \
  OUT = lerp(lerp(c00_sr, c10_sr, w_sr.x), lerp(c01_sr, c11_sr, w_sr.x), w_sr.y); }

// OUT = the backdrop's premultiplied colour (a float3) at local point P of E.
#define SAMPLE_BACKDROP(OUT, E, P) { \
  Effect e_sb = E; \
  float2 p_sb = (P); \
  float4 c_sb; \
  SAMPLE_BACKDROP_RGBA(c_sb, e_sb, p_sb) \
  OUT = c_sb.rgb; }

// effect

// The entry point: the effect's colour over the rounded rectangle, or through a mask glyph's
// text coverage, times the clip and the opacity; one return, as in the quad program.
PSOut effectps(VSOut i) {
  PSOut o;
  Frame f;
  FRAME_OF(f, i, i.pos.xy)
  Effect e;
  e.rect = i.rect;
  e.radii = abs(i.radii);
  e.p0 = i.inner;
  e.p1 = i.color;
  e.p2 = i.color2;
  e.p3 = i.border;
  e.p4 = i.grad;
  e.area = i.widths;
  e.down = i.params.z;
  e.transform0 = i.t0;
  e.transform1 = i.t1;
  e.transform2 = i.t2;
  // Untransformed: the pixel's centre exactly, as the CPU forms take it (effects may switch
  // at a line, such as a pane's diagonal).
  float2 p = lerp(i.pos.xy, i.pt.xy, f.transformed);
  float4 c;
  effect(c, p, e)
  float clip;
  CLIP_COVERAGE(clip, i, f)
  float4 zero4 = float4(0, 0, 0, 0);
  float cov = 0;
  if (i.params.y > 0.5) {
    float4 m;
    SAMPLE_LOCAL(m, maskTex, i.pt.zw, i, f)
    float3 straight;
    UNPREMUL(straight, c)
    TEXT_COVERAGE(cov, m.r, straight, i.inner.x, i.inner.y, i.radii)
    if (f.transformed > 0.5) {
      float gc;
      LOCAL_COVERAGE(gc, p, i.rect, zero4, f)
      cov = cov * gc;
    }
  } else {
    LOCAL_COVERAGE(cov, p, i.rect, i.radii, f)
  }
  o.color = c * cov * clip * i.params.w;
  o.alpha = o.color.aaaa;
  return o;
}
