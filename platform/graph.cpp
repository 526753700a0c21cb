// Placeholder: the graphics library is being built.
#include "platform/graph.h"

namespace platform::graph {

int RegisterBGIdriver(const std::string&) { return grError; }
void DetectGraph(int* driver, int* mode) { *driver = grNotDetected; *mode = 0; }
// Failure shows in *driver as well as in GraphResult; the mode argument is left untouched.
void InitGraph(int* driver, int*, const std::string&) { *driver = grNotDetected; }
// A constant, so reading it clears nothing and it does not depend on InitGraph.
int GraphResult() { return grNotDetected; }
std::string GraphErrorMsg(int) { return "Graphics hardware not detected"; }
void GetDefaultPalette(PaletteType*) {}
void SetAllPalette(const PaletteType&) {}
void CloseGraph() {}
void RestoreCrtMode() {}
void SetGraphMode(int) {}
int GetGraphMode() { return 0; }
uint32_t ImageSize(int, int, int, int) { return 0; }
// The caller's buffer keeps its old contents.
void GetImage(int, int, int, int, std::vector<uint8_t>*) {}
void PutImage(int, int, const std::vector<uint8_t>&) {}
// Extents of a 640 x 350 screen, given even though none is detected.
int GetMaxX() { return 639; }
int GetMaxY() { return 349; }

}  // namespace platform::graph
