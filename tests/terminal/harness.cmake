# The end-to-end harness (tests/support: ferrule_pty_harness) and the terminfo entries the
# tests make. Test directories of the programs link ferrule_e2e_support too.
add_library(ferrule_e2e_support STATIC
  ${PROJECT_SOURCE_DIR}/tests/support/terminfo_entries.cpp
)
target_link_libraries(ferrule_e2e_support PUBLIC ferrule_pty_harness ferrule_test_support)
ferrule_warnings(ferrule_e2e_support)

# The harness itself, on small shell programs.
ferrule_test(pty_harness_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/pty_harness_test.cpp
  LIBS ferrule_e2e_support ${FERRULE_VTERM_LIBRARY})
target_include_directories(pty_harness_test PRIVATE ${FERRULE_VTERM_INCLUDE_DIR})

# The terminal layer's acceptance tests run a small console program of their own on it.
add_executable(console_demo ${CMAKE_CURRENT_LIST_DIR}/console_demo.cpp)
target_link_libraries(console_demo PRIVATE ferrule_terminal)
ferrule_warnings(console_demo)

ferrule_test(terminal_e2e_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/terminal_e2e_test.cpp
  LIBS ferrule_e2e_support
  SLOW TerminalKeys.AnEscDelayPastAFewSecondsIsCut)
target_compile_definitions(terminal_e2e_test PRIVATE
  CONSOLE_DEMO_PATH="$<TARGET_FILE:console_demo>")
add_dependencies(terminal_e2e_test console_demo)
