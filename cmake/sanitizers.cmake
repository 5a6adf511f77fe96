# AddressSanitizer and UndefinedBehaviorSanitizer for the whole build, as one switch.
if(FERRULE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# The fuzz build: every library the fuzz targets link instrumented for libFuzzer's coverage and
# checked by the same sanitizers; the fuzz targets themselves link libFuzzer's main.
if(FERRULE_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
