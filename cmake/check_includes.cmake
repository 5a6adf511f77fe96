# cmake -DLAYER=target -DROOT=source-dir -DFOLDER=folder -DALLOWED=regex -DFORBIDDEN=regex -P
# Fails when a file of FOLDER (its subfolders are layers of their own) includes a project
# header that ALLOWED does not match, or a system header that FORBIDDEN matches.
file(GLOB files LIST_DIRECTORIES false "${ROOT}/${FOLDER}/*.h" "${ROOT}/${FOLDER}/*.cpp")
set(broken "")
foreach(file IN LISTS files)
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  file(RELATIVE_PATH name "${ROOT}" "${file}")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "[<\"]([^>\"]+)[>\"]" header "${line}")
    set(header "${CMAKE_MATCH_1}")
    if(line MATCHES "\"")
      if(NOT header MATCHES "${ALLOWED}")
        string(APPEND broken "${name}: includes \"${header}\", which ${LAYER} may not use\n")
      endif()
    elseif(FORBIDDEN AND header MATCHES "${FORBIDDEN}")
      string(APPEND broken "${name}: includes <${header}>, which ${LAYER} must not use\n")
    endif()
  endforeach()
endforeach()
if(broken)
  message(FATAL_ERROR "Layer ${LAYER}: forbidden includes\n${broken}"
                      "(the rules are in ${FOLDER}/CMakeLists.txt)")
endif()
