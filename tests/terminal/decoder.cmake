ferrule_test(key_decoder_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/key_decoder_test.cpp
  LIBS ferrule_keys)
