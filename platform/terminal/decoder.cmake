# The key decoder: terminal bytes in, BIOS keys out, with no I/O of its own.
target_sources(ferrule_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/bios_keys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/key_decoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/key_sequences.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sequence_parser.cpp
)
