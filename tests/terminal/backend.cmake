# Unit tests of the terminal backend's pure parts: colours, glyphs, the screen writer and
# the terminfo key table.
ferrule_test(terminal_output_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/colour_map_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glyph_output_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screen_writer_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminfo_keys_test.cpp
  LIBS ferrule_terminal
)
