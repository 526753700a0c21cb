# Data generated at build time into ${CMAKE_BINARY_DIR}/data (SUPPORT.DAT, the font files, the
# directory, the phonebook, ...). Each fragment appends its outputs to KOLVANE_DATA_OUTPUTS.
set(KOLVANE_DATA_OUTPUTS)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/data)
file(GLOB data_fragments CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/*.data.cmake)
foreach(fragment ${data_fragments})
  include(${fragment})
endforeach()
add_custom_target(kolvane_data ALL DEPENDS ${KOLVANE_DATA_OUTPUTS})
