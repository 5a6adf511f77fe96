# Every target of the project builds warning-free with these.
function(ferrule_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                           -Wno-sign-conversion)
  # GCC 12 and 13 see overlapping copies in libstdc++'s own inlined string code at -O2 and
  # above, where there are none (GCC bugs 105329 and 105651).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 14)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(FERRULE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
