# Initial cache of the fuzzing build (cmake -C fuzz/build_settings.cmake): clang, and the
# fuzzer's coverage plus AddressSanitizer and UndefinedBehaviorSanitizer on every library,
# so that the targets see inside the code they drive.
set(CMAKE_C_COMPILER clang-14 CACHE STRING "")
set(CMAKE_CXX_COMPILER clang++-14 CACHE STRING "")
set(CMAKE_BUILD_TYPE "" CACHE STRING "")
set(CMAKE_CXX_FLAGS "-O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
    CACHE STRING "")
set(CMAKE_EXE_LINKER_FLAGS "-fsanitize=address,undefined" CACHE STRING "")
set(VDD_FUZZ ON CACHE BOOL "")
set(VDD_SANITIZE OFF CACHE BOOL "")
set(VDD_BUILD_TESTS OFF CACHE BOOL "")
