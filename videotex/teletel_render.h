// Rendering Télétel page files (.TEL captures, Minitel .vdt streams: the same bytes) without a
// screen, and the Télétel page as JSON. The machine
// is the one of page_render.h; the page is decoded as the Télétel terminal receives it.
//
// The JSON of a Télétel page: {"dialect": "teletel", "columns": 40, "rows": [{"row": R,
// "cells": [...]}, ...]} for rows 0 (the service row) to 24, each cell as in the Prestel JSON
// (page_json.h), with "height" "top"/"bottom" for the two halves of a double-height
// character, "width" "left"/"right" for those of a double-width one, and "underline" and
// "inverse" as the cell has them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "videotex/page_render.h"

namespace videotex {

// The terminal's start of a Télétel page on the machine of StartRenderMachine: the Télétel
// font, the decoders reset, the page reset.
void StartTeletelPage();
// Decodes at most `limit` bytes as received bytes, stopping where the service switches to
// another dialect; the identification answer goes nowhere. Returns how many were taken.
size_t DecodeTeletelBytes(const uint8_t* data, size_t size, size_t limit = SIZE_MAX);

// The Unicode character a Télétel cell shows.
char32_t TeletelUnicode(uint8_t code, bool mosaic);
// The page as JSON; colours are given back as Videotex colour numbers through `palette`
// (the device colours of black .. white the page was decoded with).
std::string TeletelPageJson(const uint8_t (&palette)[8]);

// Everything at once for one page file's bytes; the machine is switched off afterwards.
std::string RenderTeletelPage(const std::vector<uint8_t>& bytes, platform::Adapter adapter,
                              size_t limit, RenderedPage& out);

}  // namespace videotex
