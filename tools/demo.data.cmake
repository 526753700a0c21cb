# The demo host's page sources (data/demo), built into the program by tools/mkembed. The host
# turns them into bytes when a call starts.
add_executable(mkembed ${CMAKE_SOURCE_DIR}/tools/mkembed.cpp)
file(GLOB_RECURSE demo_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/demo/*.txt)
list(SORT demo_sources)
set(_demo_out ${CMAKE_BINARY_DIR}/generated/demo_sources.cpp)
add_custom_command(
  OUTPUT ${_demo_out}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND mkembed ${_demo_out} ${CMAKE_SOURCE_DIR}/data/demo ${demo_sources}
  DEPENDS mkembed ${demo_sources}
  COMMENT "Embedding the demo host's pages"
  VERBATIM)
target_sources(kolvane_lib PRIVATE ${_demo_out})
