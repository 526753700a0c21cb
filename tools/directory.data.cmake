# The shipped service directory (DATABASE.CDA, DATABASE.CIX), built by tools/mkdirectory from
# the readable list data/directory.txt.
add_executable(mkdirectory ${CMAKE_SOURCE_DIR}/tools/mkdirectory.cpp)
target_link_libraries(mkdirectory PRIVATE kolvane_lib)
set(KOLVANE_DIRECTORY_FILES
  ${CMAKE_BINARY_DIR}/data/DATABASE.CDA
  ${CMAKE_BINARY_DIR}/data/DATABASE.CIX)
add_custom_command(OUTPUT ${KOLVANE_DIRECTORY_FILES}
  COMMAND mkdirectory ${CMAKE_SOURCE_DIR}/data/directory.txt ${CMAKE_BINARY_DIR}/data
  DEPENDS mkdirectory ${CMAKE_SOURCE_DIR}/data/directory.txt
  COMMENT "Building the shipped directory"
  VERBATIM)
list(APPEND KOLVANE_DATA_OUTPUTS ${KOLVANE_DIRECTORY_FILES})
