// The script of the fake PDFium library that the PDFium back end's tests load: one document of
// one or more pages, whose answers the test sets through fakePdfiumState() before each call.
#pragma once

#include <cstdint>

struct fakeChar {
  uint32_t unit = 'a';
  int generated = 0;
  float left = 0, top = 0, right = 0, bottom = 0;
  int boxOK = 1;
};

struct fakeLinkAnnot {
  int hasAction = 0;
  uint32_t actionType = 0;  // 1 go to, 3 URI, 2 launch, 4 other file
  unsigned long uriLength = 0;  // what the length query answers, terminator included
  const char* uri = nullptr;    // uriLength bytes
  int destPage = -2;            // the page of the action's or link's destination; -2 none
  float left = 0, top = 0, right = 0, bottom = 0;
  int rectOK = 1;
};

struct fakePdfium {
  int inits = 0, loads = 0, docCloses = 0, pageLoads = 0, pageCloses = 0;
  int loadFails = 0;  // FPDF_LoadMemDocument answers null
  int pageCount = 1;
  int sizeFails = -1;  // the page whose size cannot be read
  float width = 612, height = 792;
  float boxLeft = 0, boxBottom = 0, boxRight = 612, boxTop = 792;
  int rotation = 0;  // quarter turns
  int textNull = 0;
  int charCount = 0;  // may be negative
  fakeChar chars[64];
  int linkCount = 0;
  fakeLinkAnnot links[16];
  // The last render, and the bitmap it drew into.
  int bitmapW = 0, bitmapH = 0, bitmapFormat = 0, bitmapStride = 0;
  uint32_t fillColor = 0;
  int startX = 0, startY = 0, sizeX = 0, sizeY = 0, rotate = -1, flags = 0;
  int bitmapNull = 0;
};

extern "C" fakePdfium* fakePdfiumState();
