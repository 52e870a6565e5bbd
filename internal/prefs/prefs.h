// The user's settings: one process-wide record mirrored in "settings.json" beside the library.
//
// Reading forgives what a hand or a crash did to the file: each member falls back alone, null
// means the default, members the program does not know are carried through to the next save,
// and a file that is not whole JSON keeps the members read before the fault and is copied to
// "settings.json.bad" before it is first replaced.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "internal/doc/canvas.h"
#include "internal/doc/types.h"
#include "vexo/base/error.h"

namespace plenith::prefs {

// Which card kinds beyond the everyday ones may be created.
struct BlockPreferences {
  bool Formula = false;
  bool Code = false;
  bool Diagram = false;
};

struct PDFPosition {
  double X = 0;
  double Y = 0;
  double Zoom = 0;
  friend bool operator==(const PDFPosition&, const PDFPosition&) = default;
};

// The fields in the order the file is written.
struct Preferences {
  std::string Theme = "system";
  std::string Language;  // empty: follow the system
  bool Grid = true;      // canvases draw their dot grid
  std::string ToolbarPosition = "bottom";
  std::string PenToolbarPosition = "top";
  BlockPreferences Blocks;
  std::string NoteColor = "yellow";
  // The user's saved colours: canonical hexadecimal texts without repeats, in the user's order.
  std::vector<std::string> CustomColors;
  // The slots of the preset palettes that differ from their defaults, by palette name ("ink",
  // "marker", "highlight"). Replaced by an updated copy, never changed in place.
  std::map<std::string, std::vector<std::string>> PresetColors;
  // The colour text of each pen kind; a pen without an entry draws in "ink". Replaced by an
  // updated copy, never changed in place.
  std::unordered_map<doc::PenKind, std::string> PenColors;
  double InkWidth = 2;
  std::string InkPen;  // empty: the plain pen
  std::string HighlightColor = "yellow";
  double EraserSize = 12;
  std::string EraserMode = "object";
  std::string PDFOpen = "canvas";
  std::string PDFZoom = "fit-width";
  bool PDFTools = false;
  std::map<std::string, PDFPosition> PDFPositions;  // by the PDF card's node ID
  bool NotebookToolsHidden = false;
  std::string NotebookPaper = "a4";
  std::string NotebookRuling = "lined";
  double NotebookSpacing = 0;  // 0: the ruling's own
  bool MarkdownLineNumbers = false;
  bool MarkdownToolbarHidden = false;
  bool MarkdownImmersive = false;

  // The paper style of a new notebook.
  doc::PaperStyle notebookStyle() const;
};

// The languages the message catalog declares; a stored language outside them is dropped.
inline constexpr std::string_view kLanguages[] = {"en", "de", "es", "fr", "ja",
                                                  "ko", "pt", "zh-Hans", "zh-Hant"};

// A copy of p with every field outside the pen keys brought into its accepted values (the pen
// keys are the ink package's: normalizePenPreferences).
Preferences normalize(Preferences p);

// Whether cards of the kind may be created: the block switches for "formula", "code" and
// "diagram", true for every other kind.
bool BlockCreationEnabled(std::string_view kind);

// The current record; UI thread (and start-up before the toolkit runs).
Preferences& Current();

// At most this many reading positions are kept.
inline constexpr size_t kMaxPDFPositions = 500;
// Stores a card's reading position; beyond kMaxPDFPositions the one stored longest ago goes:
// those of earlier runs (known only from the file, taken in key order) before any stored in
// this run. UI thread.
void StorePDFPosition(Preferences& p, const std::string& id, PDFPosition pos);

// The settings file's name in its folder.
inline constexpr std::string_view kFileName = "settings.json";

// Reads "settings.json" in folder into the current record and remembers the folder for
// SavePreferences (an empty folder forgets it and keeps the record). A missing file keeps the
// record. Otherwise every member that reads is taken, each other one keeps its field; a file
// that is not whole JSON, or that cannot be read, comes back as the error after one line on
// standard error, with the members read before the fault taken.
vexo::base::Result<> LoadPreferences(const std::string& folder);

// Writes the current record, then the members of the file it does not know, to "settings.json"
// of the folder last loaded from, through the safe write. Nothing happens before a folder was
// loaded. The first save over a file that could not be read first copies its bytes to
// "settings.json.bad", and replaces nothing when that fails.
vexo::base::Result<> SavePreferences();

// While one that is on lives, SavePreferences only notes that the record changed, and
// SavePending writes it later. A control that reports every step of a drag holds one over each
// report, so that the file is written once when the drag ends rather than on every step (each
// write flushes the disk). UI thread.
class DeferSaves {
 public:
  explicit DeferSaves(bool on = true);
  ~DeferSaves();
  DeferSaves(const DeferSaves&) = delete;
  DeferSaves& operator=(const DeferSaves&) = delete;

 private:
  bool on_;
};

// Writes the record when a save was deferred since the last write; nothing otherwise.
vexo::base::Result<> SavePending();

// The bytes SavePreferences writes for the current record.
std::string EncodePreferences();

// An immutable copy of the current record for work away from the UI thread; take it on the UI
// thread when the work starts.
std::shared_ptr<const Preferences> Snapshot();

}  // namespace plenith::prefs
