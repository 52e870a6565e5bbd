#include "vexo/ui/texmath/texmath.h"

// The font's bytes, placed in read-only data by the assembler so that the program needs no
// file beside it.
#ifdef _WIN32
#define VEXO_RODATA_BEGIN ".section .rdata,\"dr\"\n"
#define VEXO_RODATA_END ".text\n"
#else
#define VEXO_RODATA_BEGIN ".pushsection .rodata\n"
#define VEXO_RODATA_END ".popsection\n"
#endif
__asm__(VEXO_RODATA_BEGIN
        ".balign 16\n"
        "vexoMathFontStart:\n"
        ".incbin \"" VEXO_MATH_FONT "\"\n"
        "vexoMathFontEnd:\n"
        ".byte 0\n"
        VEXO_RODATA_END);

extern "C" const char vexoMathFontStart[];
extern "C" const char vexoMathFontEnd[];

namespace vexo::ui::texmath {

std::string_view MathFontBytes() {
  return {vexoMathFontStart, static_cast<size_t>(vexoMathFontEnd - vexoMathFontStart)};
}

}  // namespace vexo::ui::texmath
