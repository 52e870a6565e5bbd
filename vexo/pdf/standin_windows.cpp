// The Poppler stand-in in the Windows build, where the option asks for it (development builds).
#ifdef VEXO_PDF_STANDIN
#include "vexo/pdf/standin_posix.cpp"
#endif
