// The user's settings: one process-wide record read from "settings.json" beside the library.
//
// A stand-in until the issue "Settings" brings the whole record, its normalisation and its
// writer: the fields carry their defaults, the file is read only for the keys that the canvas
// view and its pens use so far, and SavePreferences writes those keys back, keeping every
// other member of the file as it was.
#pragma once

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "internal/doc/types.h"
#include "vexo/base/error.h"

namespace plenith::prefs {

// Which card kinds beyond the everyday ones may be created.
struct BlockPreferences {
  bool Formula = false;
  bool Code = false;
  bool Diagram = false;
};

struct Preferences {
  std::string Theme = "system";
  std::string Language;  // empty: follow the system
  bool Grid = true;      // canvases draw their dot grid
  std::string ToolbarPosition = "bottom";
  std::string PenToolbarPosition = "top";
  BlockPreferences Blocks;
  std::string NoteColor = "yellow";
  double InkWidth = 2;
  std::string InkPen;  // empty: the plain pen
  // The colour text of each pen kind; a pen without an entry draws in "ink". Replaced by an
  // updated copy, never changed in place.
  std::unordered_map<doc::PenKind, std::string> PenColors;
  // The user's saved colours: canonical hexadecimal texts without repeats, in the user's order.
  std::vector<std::string> CustomColors;
  // The slots of the preset palettes that differ from their defaults, by palette name ("ink",
  // "marker", "highlight"). Replaced by an updated copy, never changed in place.
  std::map<std::string, std::vector<std::string>> PresetColors;
  std::string HighlightColor = "yellow";
  double EraserSize = 12;
  std::string EraserMode = "object";
  std::string PDFOpen = "canvas";
  bool MarkdownToolbarHidden = false;
};

// The current record; UI thread (and start-up before the toolkit runs).
Preferences& Current();

// The settings file's name in its folder.
inline constexpr std::string_view kFileName = "settings.json";

// Reads "settings.json" in folder into the current record. A missing file, or an empty folder,
// keeps the record; a file that cannot be read or decoded (bad JSON, a member of the wrong
// type) keeps it too and comes back as the error.
// The folder is remembered for SavePreferences (an empty one forgets it). Members of the pen keys of another type than
// theirs are left out (the pen package normalises what they hold); the record's values are
// taken as they are, so callers normalise after loading.
vexo::base::Result<> LoadPreferences(const std::string& folder);

// Writes the current record's keys into "settings.json" of the folder last loaded from, through
// the safe write; members of the file this record does not know are kept. Nothing happens
// before a folder was loaded. A file that cannot be read as a JSON object is replaced.
vexo::base::Result<> SavePreferences();

}  // namespace plenith::prefs
