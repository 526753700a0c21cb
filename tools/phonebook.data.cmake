# The shipped phonebook of the built-in modem, copied to the data folder as PHONEBOOK.TXT.
set(_phonebook_out ${CMAKE_BINARY_DIR}/data/PHONEBOOK.TXT)
add_custom_command(
  OUTPUT ${_phonebook_out}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/data/phonebook.txt ${_phonebook_out}
  DEPENDS ${CMAKE_SOURCE_DIR}/data/phonebook.txt
  COMMENT "Phonebook")
list(APPEND KOLVANE_DATA_OUTPUTS ${_phonebook_out})
