# SUPPORT.DAT: packed from the readable sources in data/support/ by tools/mksupport.
add_executable(mksupport ${CMAKE_SOURCE_DIR}/tools/mksupport.cpp)
target_link_libraries(mksupport PRIVATE kolvane_lib)
file(GLOB support_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/support/*)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/data/SUPPORT.DAT
  COMMAND mksupport pack ${CMAKE_SOURCE_DIR}/data/support ${CMAKE_BINARY_DIR}/data/SUPPORT.DAT
  DEPENDS mksupport ${support_sources}
  COMMENT "Packing SUPPORT.DAT"
  VERBATIM)
list(APPEND KOLVANE_DATA_OUTPUTS ${CMAKE_BINARY_DIR}/data/SUPPORT.DAT)
