// Differ compares the scene about to be drawn with the one it remembered from the previous
// frame and answers which pixel rectangles changed, or that everything must be redrawn. It
// finds the longest common prefix and suffix of equal ops and damages the old and new bounds
// of what lies between; equality covers everything an op refers to (glyph quads and their
// atlas cells, stops, wide colours, image versions, effect instances).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "vexo/internal/scene/scene.h"

namespace vexo::scene {

class Differ {
 public:
  // Pixels added around every op's bounds.
  float Reach = 0;
  // Whether wide-gamut colours count.
  bool Wide = false;
  // Runs fn(part) for every part in [0, parts), on as many threads as it likes, and returns
  // when all have run. When set, the ops' boxes of a scene with many glyphs are found in parts
  // through it; unset, in one pass on the calling thread.
  std::function<void(int64_t parts, const std::function<void(int64_t)>& fn)> Parallel;
  // For a caller that redraws the whole target once damage covers half of it: Diff may stop
  // once one rectangle covers half the target, and then answers damage within the full one.
  bool StopAtHalf = false;

  // The damage since the remembered scene, or nothing when the whole target must be redrawn.
  // The rectangles are the differ's own storage, valid until the next call.
  std::optional<std::span<const IRect>> Diff(const Scene& s);
  // Reads the atlases' writes since the remembered scene, and their marks for the next
  // Remember, while nothing writes them: the next Diff and Remember of s, which may then run
  // on another thread while the atlases take new cells, use what was read here.
  void Prepare(const Scene& s);
  // Per-op bounds of the scene last given to Diff, valid until Remember.
  std::span<const IRect> Bounds() const { return next_; }
  // The remembered op that new op i corresponds to.
  std::optional<int64_t> Match(int64_t i) const;
  // Whether glyph run op i of the scene last diffed has the remembered op i's glyphs byte for
  // byte at the same glyph indices; false when it is not known.
  bool Kept(int64_t i) const {
    const std::vector<opFound>& f = fresh_ ? found_ : oldFound_;
    return i >= 0 && size_t(i) < f.size() && f[size_t(i)].run == runKept;
  }
  // Widens damage for effects that read the content under them.
  std::vector<IRect> AddBackdrops(const Scene& s, std::vector<IRect> damage) const;
  // Makes the scene the base of the next Diff; call after drawing it.
  void Remember(const Scene& s);
  // Remember's copy of the scene's glyphs in parts that may run on other threads, while the
  // scene is drawn: answers the number of parts, each of which must be given once to
  // CopyGlyphs before Remember, which then copies no glyphs itself. Call after Diff.
  int64_t GlyphParts(const Scene& s);
  void CopyGlyphs(const Scene& s, int64_t part);
  // Remember's copy of the rest of the scene (ops, stops, words, effects), which may run on
  // another thread while the scene is drawn; Remember then copies none of it. Call after
  // Diff.
  void CopyOps(const Scene& s);
  // The same copy in parts of consecutive ops that may run on other threads at once: answers
  // the number of parts, each of which must be given once to CopyOps before Remember. A whole
  // frame's ops are too many for one part at the end of its bands. Call after Diff.
  int64_t OpParts(const Scene& s);
  void CopyOps(const Scene& s, int64_t part);
  // The next Diff answers redraw-all. The remembered scene is kept for Kept and for the
  // boxes of runs found the same.
  void Invalidate() { valid_ = false; }
  // Drops everything but Reach, Wide, Parallel and StopAtHalf.
  void Release();

  // The last Diff's common prefix and suffix lengths.
  int64_t Prefix() const { return pre_; }
  int64_t Suffix() const { return suf_; }

 private:
  struct atlasMark {
    std::shared_ptr<Atlas> atlas;
    uint64_t gen = 0;
    uint64_t version = 0;
  };

  // diffing: the scene is about to be compared with the remembered one, whose atlas changes
  // are known.
  void computeBounds(const Scene& s, bool diffing = false);
  void boxes(const Scene& s, bool diffing);
  // glyphMoved: a glyph of the run has its own transform (set by box).
  bool moved(const Scene& s, const Op& op, bool glyphMoved) const;
  IRect box(const Scene& s, const Op& op, bool& glyphMoved) const;
  static atlasMark markOf(const std::shared_ptr<Atlas>& a);
  // Both atlases comparable with the marks remembered, their changed cells listed.
  bool atlasesComparable(const Scene& s);
  bool comparable(const atlasMark& mark, const std::shared_ptr<Atlas>& now,
                  std::vector<IRect>& changed) const;
  bool same(int64_t i, const Scene& s, int64_t j) const;
  // same but for the clips the ops are drawn under.
  bool sameButClips(int64_t i, const Scene& s, int64_t j) const;
  bool sameStops(const std::array<int32_t, 2>& a, const Scene& s,
                 const std::array<int32_t, 2>& b) const;
  bool sameWide(uint16_t a, const Scene& s, uint16_t b) const;
  bool sameGlyphs(int64_t a0, int64_t a1, const Scene& s, int64_t b0, int64_t b1) const;
  // sameGlyphs but for the atlas cells written since, and the cells alone.
  // identical, when given, tells whether the bytes are the same too (the wide colour indices
  // included).
  bool equalGlyphs(int64_t a0, int64_t a1, const Scene& s, int64_t b0, int64_t b1,
                   bool* identical = nullptr) const;
  bool cellsKept(const Scene& s, int64_t b0, int64_t b1) const;
  bool samePush(int64_t a, const Scene& s, int64_t b) const;
  bool sameClips(int64_t a, const Scene& s, int64_t b) const;

  bool valid_ = false;
  // next_ and encloses2_ belong to a scene not yet remembered.
  bool fresh_ = false;
  int64_t w_ = 0, h_ = 0;
  Color clear_;
  TextParams text_;
  std::vector<Op> ops_;
  // The remembered glyphs, each as its bytes from the transform's flag on (the padding
  // zeroed): a frame's compare reads 40 bytes of a remembered glyph rather than 72. The
  // numbers of a glyph's own transform, all zero for ordinary text, are kept in turned_ only
  // for the glyphs that have them, marked in their padding.
  struct glyphWords {
    uint64_t w[5];
  };
  std::vector<glyphWords> glyphs_;
  std::vector<std::array<uint64_t, 4>> turned_;
  std::vector<Stop> stops_;
  std::vector<EffectOp> effects_;
  std::vector<WideColors> wide_;
  std::vector<uint32_t> words_;
  std::vector<IRect> bounds_;
  std::vector<IRect> next_;
  // What the parts that find the boxes learn of each op of the scene being diffed, in one
  // record an op, so that a part writes the lines of its own ops and few of its neighbours'
  // rather than a line of each array that every part writes.
  // For a glyph run at the index of a remembered one: whether their glyphs are equal, and
  // whether also byte for byte at the same glyph indices.
  enum : uint8_t { runDiffers, runEqual, runKept, runUnknown };
  // For an op at the index of a remembered one, when diffing: whether it is the same but for
  // its clips, so that the serial pass over the ops reads no op and compares only clips.
  enum : uint8_t { opDiffers, opSame, opUnknown };
  // A push or a pop of a clip, and whether it moves (see moved), for the serial pass over
  // the clips.
  enum : uint8_t { shapePush = 1, shapePop = 2, shapeMoved = 4 };
  struct opFound {
    // Unclipped.
    IRect box;
    // A glyph of the op has its own transform.
    uint8_t glyphMoved = 0;
    uint8_t shape = 0;
    uint8_t run = runUnknown;
    uint8_t same = opUnknown;
  };
  std::vector<opFound> found_;
  // found_ of the remembered scene, its boxes found with Reach boxReach_; after Remember,
  // also the records of the scene last diffed.
  std::vector<opFound> oldFound_;
  float boxReach_ = 0;
  // The glyph ranges of the runs found kept, sorted.
  std::vector<std::pair<int64_t, int64_t>> kept_;
  // The glyph ranges of the copy GlyphParts planned, one per part, and whether one is planned.
  std::vector<std::pair<size_t, size_t>> copies_;
  bool copyPlanned_ = false;
  // CopyOps ran, or OpParts planned it, for the scene last diffed; opsKnown_ whether the
  // planned parts may leave the ops found the same.
  bool opsCopied_ = false;
  bool opsKnown_ = false;
  // The parts of boxes' last run in parallel (a single 0 after a run on one thread), and
  // whether each had no clip ops, so that it also found its ops' bounds.
  std::vector<int64_t> partStarts_;
  std::vector<uint8_t> unclipped_;
  std::vector<bool> encloses_;
  std::vector<bool> encloses2_;
  // The innermost clip open at each op (for a push clip, the one around it), -1 for none;
  // clipOf2_ for the scene last diffed.
  std::vector<int64_t> clipOf_;
  std::vector<int64_t> clipOf2_;
  // For each new push clip, the old one whose open clips were found the same, or -1.
  mutable std::vector<int64_t> clipSame_;
  std::vector<int64_t> pushes_;
  std::vector<uint64_t> versions_;
  atlasMark mask_;
  atlasMark color_;
  // The scene last remembered drew masks from pages of its frame, which the next frame's
  // pages do not keep.
  bool paged_ = false;
  // What Prepare read, for the next Diff and Remember.
  bool prepared_ = false;
  bool preparedComparable_ = false;
  atlasMark preparedMask_;
  atlasMark preparedColor_;
  std::vector<IRect> damage_;
  std::vector<IRect> clips_;
  std::vector<IRect> maskChanged_;
  std::vector<IRect> colorChanged_;
  int64_t pre_ = 0, suf_ = 0, n_ = 0, m_ = 0;
};

}  // namespace vexo::scene
