# The terminal backend: screen writer over terminfo, terminal modes, signals and start-up.
target_sources(ferrule_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/child_wait.cpp
  ${CMAKE_CURRENT_LIST_DIR}/colour_map.cpp
  ${CMAKE_CURRENT_LIST_DIR}/curses_screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glyph_output.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screen_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/signals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stderr_hold.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminal_backend.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminal_caps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminal_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminfo_entry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminfo_keys.cpp
)

# ncurses' compile definitions stay inside the platform library; users only link it.
find_package(PkgConfig REQUIRED)
pkg_check_modules(NCURSESW REQUIRED IMPORTED_TARGET ncursesw)
target_link_libraries(ferrule_platform PRIVATE PkgConfig::NCURSESW)
