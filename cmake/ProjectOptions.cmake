# Warnings, sanitizers and source-relative __FILE__ for our own targets only.
if(VDD_SANITIZE AND VDD_SANITIZE_THREAD)
  message(FATAL_ERROR "VDD_SANITIZE and VDD_SANITIZE_THREAD cannot be used together: choose one sanitizer per build")
endif()
if(VDD_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(VDD_SANITIZE_THREAD)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  # Qt's own libraries are not instrumented: what their inner synchronisation hides from the
  # sanitizer is named in this file, which the tests get through TSAN_OPTIONS.
  set(VDD_TSAN_SUPPRESSIONS ${CMAKE_SOURCE_DIR}/cmake/tsan.supp)
endif()

# Error traces name our own source path relative to the project root.
add_compile_options(-fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=)

function(vdd_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow)
endfunction()

# vdd_add_library(name SOURCES ... DEPENDS ...): one static library per subsystem folder.
function(vdd_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
  vdd_warnings(${name})
endfunction()
