# The layers of the platform and the programs, and the includes each may use. A target's own
# include roots cannot keep a layer from another one's headers, nor from a system header such
# as <curses.h>, so every layer's files are checked before the layer is compiled, and a
# forbidden include fails the build with the file and the rule it breaks.
#
# ferrule_layer(TARGET FOLDER folder
#               MAY_INCLUDE regex ...   the project headers it may use, besides its own folder's
#               NO_SYSTEM regex ...)    the system headers it must not use
function(ferrule_layer target)
  cmake_parse_arguments(ARG "" "FOLDER" "MAY_INCLUDE;NO_SYSTEM" ${ARGN})
  string(JOIN "|" allowed "^${ARG_FOLDER}/[a-z0-9_]+\\.h$" ${ARG_MAY_INCLUDE})
  string(JOIN "|" forbidden ${ARG_NO_SYSTEM})
  add_custom_target(${target}_includes
    COMMAND ${CMAKE_COMMAND} -DLAYER=${target} -DROOT=${PROJECT_SOURCE_DIR}
            -DFOLDER=${ARG_FOLDER} "-DALLOWED=${allowed}" "-DFORBIDDEN=${forbidden}"
            -P ${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake
    COMMENT "Checking the includes of ${target}"
    VERBATIM)
  add_dependencies(${target} ${target}_includes)
endfunction()

# What only the terminal layer may include: curses and terminfo, terminal modes.
set(FERRULE_TERMINAL_HEADERS "^n?curses(w/.*)?\\.h$" "^ncursesw?/" "^term\\.h$" "^termcap\\.h$"
    "^unctrl\\.h$" "^termios\\.h$" "^pty\\.h$")
