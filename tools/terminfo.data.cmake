# The terminal type of the DOS shell's pseudo-terminal (data/terminfo/kolvane-ansi.src),
# compiled by tic and built into the program, which writes it out for the shell it starts.
find_program(KOLVANE_TIC tic REQUIRED)
set(_terminfo_src ${CMAKE_SOURCE_DIR}/data/terminfo/kolvane-ansi.src)
set(_terminfo_dir ${CMAKE_BINARY_DIR}/terminfo)
set(_terminfo_out ${CMAKE_BINARY_DIR}/generated/terminfo_entry.cpp)
add_custom_command(
  OUTPUT ${_terminfo_out}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${_terminfo_dir}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_terminfo_dir} ${CMAKE_BINARY_DIR}/generated
  COMMAND ${KOLVANE_TIC} -x -o ${_terminfo_dir} ${_terminfo_src}
  COMMAND ${CMAKE_COMMAND} -DDIR=${_terminfo_dir} -DOUT=${_terminfo_out}
          -P ${CMAKE_SOURCE_DIR}/tools/embed_terminfo.cmake
  DEPENDS ${_terminfo_src} ${CMAKE_SOURCE_DIR}/tools/embed_terminfo.cmake
  COMMENT "Compiling the terminal type of the DOS shell"
  VERBATIM)
target_sources(kolvane_lib PRIVATE ${_terminfo_out})
