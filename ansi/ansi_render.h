// Rendering .ANS files without a screen: the machine switched on headless on the simulated
// clock in text mode, the file replayed through the ASCII/ANSI terminal as a capture is, and the
// text screen taken at the end of the file as a picture (720 x 400 on VGA), a text dump and
// JSON. Used by kolvane-render and its golden tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/video/video.h"

namespace ansi {

struct RenderedAnsi {
  platform::Framebuffer screen;
  std::string dump;        // 80 x 25 characters as UTF-8, then the attribute grid (two hex digits)
  std::string json;        // the cells of rows 1-24 with the fields of the Videotex page JSON
  size_t bytes_shown = 0;  // bytes of the file before its end-of-file mark
};

// Replays the bytes of an .ANS file (a page mark, NUL, clears the window as Enter at the
// replay's pause does; Ctrl-Z ends the file, and an art file's SAUCE record is not shown).
// Returns an error text, or "" on success. The machine is switched off afterwards.
std::string RenderAnsiFile(const std::vector<uint8_t>& bytes, RenderedAnsi& out);

// The text screen's cells as JSON: {"dialect": "ansi", "columns": 80, "rows": [{"row": R,
// "cells": [{"col": C, "code": N, "char": "U", "mosaic": false, "separated": false, "fg":
// 0-7, "bg": 0-7, "height": "normal", "width": "normal", "flash": b, "concealed": false,
// "underline": false, "inverse": false, "bright": b}, ...]}, ...]}. Colours use the Videotex
// numbering (0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white); "bright"
// is the PC's intensity bit, "flash" its blink bit.
std::string TextScreenJson();

// True for a file name ending in ".ANS" (any case).
bool IsAnsiFileName(const std::string& name);
// What kolvane-render does with an .ANS file: renders it and writes the outputs that have a
// name (PNG, text dump, JSON). Messages go to standard error; returns the exit status (0 done,
// 1 an output could not be written or the replay failed).
int RenderAnsiOutputs(const std::vector<uint8_t>& bytes, const std::string& png,
                      const std::string& dump, const std::string& json);

}  // namespace ansi
