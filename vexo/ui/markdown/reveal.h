// The paced reveal of streamed Markdown: the host's settings for how fast text that arrives in
// pieces is shown, in what units, and how long each newly shown stretch fades in.
#pragma once

#include <chrono>
#include <cstdint>

namespace vexo::ui::markdown {

// What one step of the reveal shows at least.
enum RevealUnit : uint8_t {
  RevealWords,       // up to the end of a word and the spaces and newlines after it
  RevealCharacters,  // up to a code-point boundary
  RevealSentences,   // complete sentences
  RevealLines,       // up to a newline
  RevealParagraphs,  // up to a blank line
  RevealAll,         // no pacing: everything at once
};

struct Reveal {
  RevealUnit Unit = RevealWords;
  std::chrono::nanoseconds CatchUp{0};  // time to show what is waiting; 0 or less: 250 ms
  std::chrono::nanoseconds Fade{0};     // fade-in of new text; 0: 300 ms; negative: none
};

}  // namespace vexo::ui::markdown
