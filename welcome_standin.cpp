// A stand-in for the welcome canvas: see welcome_standin.h.
#include "welcome_standin.h"

#include <gcrypt.h>

#include <array>

#include <fmt/format.h>

#include "internal/doc/file.h"
#include "vexo/base/file.h"
#include "vexo/base/log.h"

namespace plenith {

namespace {

// One card of each kind drawn so far, laid out on the first screen of a canvas window.
constexpr std::string_view kCanvas = R"json({
  "version": 8,
  "name": "Welcome to Vellumor",
  "camera": {"X": 40, "Y": 60, "Z": 1},
  "nodes": [
    {"id": "n:welcome-frame.01", "kind": "frame", "x": 600, "y": 0, "w": 560, "h": 380,
     "text": "Start here"},
    {"id": "n:welcome-first-steps", "kind": "sticky", "x": 40, "y": 40, "w": 200, "h": 200,
     "text": "Double-click a card to edit it.", "color": "yellow"},
    {"id": "n:welcome-markdown", "kind": "markdown", "x": 280, "y": 40, "w": 280, "h": 200,
     "text": "# Welcome\n\nA canvas holds **cards** of every kind."},
    {"id": "n:welcome-canvas-tools", "kind": "text", "x": 40, "y": 280, "w": 240,
     "text": "Drag the canvas to move around."},
    {"id": "n:welcome-code", "kind": "code", "x": 640, "y": 80, "w": 480, "h": 120,
     "text": "print(\"Hello, Vellumor\")", "lang": "python"}
  ]
})json";

// The folder's path of name.
std::string in(const std::string& dir, std::string_view name) {
  return vexo::base::JoinPath(dir, name);
}

}  // namespace

std::string welcomeSignature(std::string_view data) {
  static const bool ready = gcry_check_version(nullptr) != nullptr;
  (void)ready;
  std::array<unsigned char, 32> digest{};
  gcry_md_hash_buffer(GCRY_MD_SHA256, digest.data(), data.data(), data.size());
  std::string out = fmt::format("{}:", data.size());
  for (unsigned char b : digest) out += fmt::format("{:02x}", b);
  return out;
}

std::string standinWelcome() { return doc::Write(doc::Read(kCanvas).value()).value(); }

bool seed(const std::string& dir) {
  using namespace vexo::base;
  std::string welcome = in(dir, kWelcomeFile), marker = in(dir, kWelcomeMarker);
  auto hasMarker = Exists(marker), hasWelcome = Exists(welcome);
  if (!hasMarker || *hasMarker || !hasWelcome) return false;
  if (*hasWelcome) {
    (void)WriteFileAtomic(marker, "");
    return false;
  }
  // The file appears under its name whole, and only if no welcome file appeared meanwhile:
  // written aside, then linked.
  std::string bytes = standinWelcome();
  std::string staged = in(dir, fmt::format(".{}.seeding", kWelcomeFile));
  auto r = WriteFileAtomic(staged, bytes);
  if (r) r = Link(staged, welcome);
  if (r) {
    r = WriteFileAtomic(marker,
                        fmt::format("{}\n{}", welcomeSignature(bytes), kStandinWelcomeLanguage));
  }
  (void)Remove(staged);
  if (!r) {
    Log("plenith: welcome guide: {}", r.error());
    return false;
  }
  return true;
}

}  // namespace plenith
