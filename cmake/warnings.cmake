# Every target of the project builds warning-free with these.
function(ferrule_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                           -Wno-sign-conversion)
  if(FERRULE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
