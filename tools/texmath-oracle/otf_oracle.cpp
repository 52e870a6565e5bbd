// Dumps what HarfBuzz and FreeType read from an OpenType math font, as the expectations of the
// texmath font reader's tests. One record a line; see make.sh for the fonts and the output.
//   upem U / glyphs N / xheight V / capheight V / const I V / overlap V
//   adv A0 A1 ... (every glyph) / cmap CHAR GLYPH (every mapped character)
//   italic G V (non-zero) / accent G V (where not half the advance) / ext G
//   kern G CORNER (HEIGHT KERN)... (the last height is INT32_MAX)
//   var v|h G (GLYPH ADVANCE)... / asm v|h G ITALIC (GLYPH START END FULL FLAGS)...
//   bbox G XMIN YMIN XMAX YMAX (26.6, one pixel per font unit) for every glyph with ink
//   pts G | X Y TAG ... | ... one group per contour, for every sixteenth glyph
//   sig G HASH for every glyph with ink: FNV-1a of its contours' points in whole units (below)
#include <cstdint>
#include <cstdio>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BBOX_H
#include <hb-ot.h>
#include <hb.h>

// A 26.6 value rounded to whole font units, so that FreeType's rounding within a 64th of a unit
// leaves it unchanged. Keep in step with unitOf() in font_oracle_posix_test.cpp.
int64_t unitOf(int64_t v) { return (v + 32) >> 6; }  // floor((v + 32) / 64)

struct fnv {
  uint64_t h = 14695981039346656037ull;
  void add(int64_t v) {
    for (int i = 0; i < 8; ++i) h = (h ^ uint8_t(uint64_t(v) >> (8 * i))) * 1099511628211ull;
  }
};

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  hb_blob_t* blob = hb_blob_create_from_file_or_fail(argv[1]);
  if (!blob) return 1;
  hb_face_t* face = hb_face_create(blob, 0);
  hb_font_t* font = hb_font_create(face);  // scale: units per em
  unsigned upem = hb_face_get_upem(face), n = hb_face_get_glyph_count(face);
  printf("upem %u\nglyphs %u\n", upem, n);
  hb_position_t v;
  printf("xheight %d\n", hb_ot_metrics_get_position(font, HB_OT_METRICS_TAG_X_HEIGHT, &v) ? v : 0);
  printf("capheight %d\n", hb_ot_metrics_get_position(font, HB_OT_METRICS_TAG_CAP_HEIGHT, &v) ? v : 0);
  for (int c = 0; c <= HB_OT_MATH_CONSTANT_RADICAL_DEGREE_BOTTOM_RAISE_PERCENT; ++c) {
    printf("const %d %d\n", c, hb_ot_math_get_constant(font, hb_ot_math_constant_t(c)));
  }
  printf("overlap %d\nadv", hb_ot_math_get_min_connector_overlap(font, HB_DIRECTION_TTB));
  for (unsigned g = 0; g < n; ++g) printf(" %d", hb_font_get_glyph_h_advance(font, g));
  printf("\n");
  hb_set_t* chars = hb_set_create();
  hb_face_collect_unicodes(face, chars);
  for (hb_codepoint_t c = HB_SET_VALUE_INVALID; hb_set_next(chars, &c);) {
    hb_codepoint_t g;
    if (hb_font_get_nominal_glyph(font, c, &g)) printf("cmap %u %u\n", c, g);
  }
  for (unsigned g = 0; g < n; ++g) {
    if (int i = hb_ot_math_get_glyph_italics_correction(font, g)) printf("italic %u %d\n", g, i);
    int a = hb_ot_math_get_glyph_top_accent_attachment(font, g);
    if (a != hb_font_get_glyph_h_advance(font, g) / 2) printf("accent %u %d\n", g, a);
    if (hb_ot_math_is_glyph_extended_shape(face, g)) printf("ext %u\n", g);
    for (int corner = 0; corner < 4; ++corner) {
      hb_ot_math_kern_entry_t e[512];
      unsigned count = 512;
      unsigned total = hb_ot_math_get_glyph_kernings(font, g, hb_ot_math_kern_t(corner), 0, &count, e);
      if (total == 0) continue;
      if (total > 512) return 3;
      printf("kern %u %d", g, corner);
      for (unsigned k = 0; k < count; ++k) printf(" %d %d", e[k].max_correction_height, e[k].kern_value);
      printf("\n");
    }
    for (int vertical = 1; vertical >= 0; --vertical) {
      hb_direction_t dir = vertical ? HB_DIRECTION_BTT : HB_DIRECTION_LTR;
      hb_ot_math_glyph_variant_t vars[256];
      unsigned count = 256;
      if (hb_ot_math_get_glyph_variants(font, g, dir, 0, &count, vars) > 256) return 3;
      if (count) {
        printf("var %c %u", vertical ? 'v' : 'h', g);
        for (unsigned k = 0; k < count; ++k) printf(" %u %d", vars[k].glyph, vars[k].advance);
        printf("\n");
      }
      hb_ot_math_glyph_part_t parts[64];
      hb_position_t italic = 0;
      count = 64;
      if (hb_ot_math_get_glyph_assembly(font, g, dir, 0, &count, parts, &italic) > 64) return 3;
      if (count) {
        printf("asm %c %u %d", vertical ? 'v' : 'h', g, italic);
        for (unsigned k = 0; k < count; ++k) {
          printf(" %u %d %d %d %d", parts[k].glyph, parts[k].start_connector_length,
                 parts[k].end_connector_length, parts[k].full_advance, int(parts[k].flags));
        }
        printf("\n");
      }
    }
  }

  FT_Library lib;
  FT_Face ft;
  if (FT_Init_FreeType(&lib) || FT_New_Face(lib, argv[1], 0, &ft)) return 4;
  FT_Set_Pixel_Sizes(ft, 0, upem);
  for (unsigned g = 0; g < n; ++g) {
    if (FT_Load_Glyph(ft, g, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP)) return 5;
    FT_Outline& o = ft->glyph->outline;
    if (o.n_points == 0) continue;
    FT_BBox box;
    FT_Outline_Get_BBox(&o, &box);
    printf("bbox %u %ld %ld %ld %ld\n", g, box.xMin, box.yMin, box.xMax, box.yMax);
    fnv sig;
    for (int c = 0, first = 0; c < o.n_contours; first = o.contours[c++] + 1) {
      sig.add(-1);
      for (int p = first; p <= o.contours[c]; ++p) {
        sig.add(unitOf(o.points[p].x)), sig.add(unitOf(o.points[p].y)), sig.add(FT_CURVE_TAG(o.tags[p]));
      }
    }
    printf("sig %u %016llx\n", g, (unsigned long long)sig.h);
    if (g % 16 != 0) continue;
    printf("pts %u", g);
    int first = 0;
    for (int c = 0; c < o.n_contours; ++c) {
      printf(" |");
      for (int p = first; p <= o.contours[c]; ++p) {
        printf(" %ld %ld %d", o.points[p].x, o.points[p].y, FT_CURVE_TAG(o.tags[p]));
      }
      first = o.contours[c] + 1;
    }
    printf("\n");
  }
  return 0;
}
