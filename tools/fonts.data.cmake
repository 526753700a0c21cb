# The four font files, generated from the pixel-art glyph sheets in data/fonts.
add_executable(mkfonts ${CMAKE_SOURCE_DIR}/tools/mkfonts.cpp)
set(KOLVANE_FONT_SOURCES
  ${CMAKE_SOURCE_DIR}/data/fonts/glyphs14.txt
  ${CMAKE_SOURCE_DIR}/data/fonts/glyphs8.txt
  ${CMAKE_SOURCE_DIR}/data/fonts/layout.txt)
set(KOLVANE_FONT_FILES
  ${CMAKE_BINARY_DIR}/data/CGA.FNT
  ${CMAKE_BINARY_DIR}/data/TCGA.FNT
  ${CMAKE_BINARY_DIR}/data/EGA.FNT
  ${CMAKE_BINARY_DIR}/data/TEGA.FNT)
add_custom_command(OUTPUT ${KOLVANE_FONT_FILES}
  COMMAND mkfonts ${CMAKE_SOURCE_DIR}/data/fonts ${CMAKE_BINARY_DIR}/data
  DEPENDS mkfonts ${KOLVANE_FONT_SOURCES}
  COMMENT "Generating the font files")
list(APPEND KOLVANE_DATA_OUTPUTS ${KOLVANE_FONT_FILES})
