// Vellumor: the process entry. The application shell beside this file does the work.
#include "shell/startup.h"

int main() { return plenith::Main(); }
