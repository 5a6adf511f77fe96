# The end-to-end harness: programs on a pseudo-terminal, their screen read back through
# libvterm. Test directories of the programs link ferrule_e2e_support too.
find_path(FERRULE_VTERM_INCLUDE_DIR vterm.h)
find_library(FERRULE_VTERM_LIBRARY vterm)
if(NOT FERRULE_VTERM_INCLUDE_DIR OR NOT FERRULE_VTERM_LIBRARY)
  message(FATAL_ERROR "The tests need libvterm (Debian: libvterm-dev); "
                      "-DFERRULE_TESTS=OFF builds the programs alone.")
endif()

add_library(ferrule_e2e_support STATIC
  ${PROJECT_SOURCE_DIR}/tests/support/key_names.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/plain_run.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/pty_harness.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/pty_process.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/terminal_modes.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/terminal_screen.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/terminfo_entries.cpp
)
target_include_directories(ferrule_e2e_support PRIVATE ${FERRULE_VTERM_INCLUDE_DIR})
target_link_libraries(ferrule_e2e_support PUBLIC ferrule_core ferrule_test_support
  PRIVATE ${FERRULE_VTERM_LIBRARY})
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
