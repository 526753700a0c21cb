// The telesoftware download of the demo host's Prestel side, built from its readable
// description telesoftware/download.txt in data/demo (docs/telesoftware.md): the frame that
// offers it gets a hidden information and reply-codes frame, and the data frames that follow
// it carry the header and the blocks of a file beside the description, each data frame a
// viewdata frame of its own that the terminal's replies step through.
#pragma once

#include <vector>

#include "platform/hayes/demo_prestel_book.h"
#include "platform/hayes/demo_service.h"

namespace platform {

// Where the description is among the page sources.
constexpr char kTelesoftwareDescription[] = "telesoftware/download.txt";

// Adds the download to the book (nothing when the description is missing); what is wrong in
// the description is listed in the book's errors.
void AddTelesoftwareDownload(const std::vector<DemoSourceFile>& files, PrestelBook& book);

}  // namespace platform
