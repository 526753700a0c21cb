// A small reader of HP PCL, enough to show on screen what a LaserJet would print of a job: the
// escape sequences of page size, orientation, margins, cursor position, units and raster
// graphics (resolution, start and end, compression modes 0 to 3, row data and row skips), text
// in the printer's fixed-pitch font, form feeds and resets. Other sequences are read over.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/printout.h"

namespace platform {

struct PclReading {
  std::vector<PaperPage> pages;  // logical pages, as they are read
  int raster_rows = 0;           // rows of raster data received (ESC * b W)
  std::map<int, int> row_bytes;  // bytes sent per raster row -> how many such rows
  std::set<int> resolutions;     // raster resolutions set (ESC * t R)
  std::set<int> compressions;    // compression modes used for rows
  int raster_starts = 0, raster_ends = 0;
  int clipped_rows = 0;  // rows that fell (partly) off the page
  int text_characters = 0;
  std::set<std::string> unsupported;  // what was read over without being understood

  // "1 page at 150 dpi, A4 portrait; raster: 1280 rows (1280 of 87 bytes), ..." for logs and
  // golden checks.
  std::string Summary() const;
};

// Reads a job. The pages are drawn at the job's highest raster resolution, at most max_dpi
// (150 dpi for a job without raster graphics, or max_dpi when that is less); A4 portrait unless
// the job chooses a page size.
PclReading ReadPcl(std::string_view job, int max_dpi = 300);

}  // namespace platform
