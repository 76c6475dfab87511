# Sanitizer builds: VELMORA_SANITIZE=address;undefined or VELMORA_SANITIZE=thread.
# scripts/sanitize.sh configures a build folder of its own with one of them.
set(VELMORA_SANITIZE "" CACHE STRING "Sanitizers to build with: address;undefined, or thread")

# Seconds one test program may run; sanitized programs run several times slower.
set(VELMORA_TEST_TIMEOUT 300 CACHE STRING "Seconds one test program may run before ctest stops it")

if(NOT VELMORA_SANITIZE)
  return()
endif()

set(velmora_known_sanitizers address undefined thread)
foreach(sanitizer IN LISTS VELMORA_SANITIZE)
  if(NOT sanitizer IN_LIST velmora_known_sanitizers)
    message(FATAL_ERROR "VELMORA_SANITIZE: unknown sanitizer '${sanitizer}'")
  endif()
endforeach()
if("thread" IN_LIST VELMORA_SANITIZE AND "address" IN_LIST VELMORA_SANITIZE)
  message(FATAL_ERROR "VELMORA_SANITIZE: thread cannot be combined with address")
endif()

list(JOIN VELMORA_SANITIZE "," velmora_sanitizer_list)
add_compile_options(-fsanitize=${velmora_sanitizer_list} -fno-omit-frame-pointer
                    -fno-sanitize-recover=all)
add_link_options(-fsanitize=${velmora_sanitizer_list})

# gcc 12 fails with an internal error in its interprocedural constant propagation
# when it compiles the -O3 signal buffer with sanitizers and a precompiled header.
# Its sanitizer instrumentation also makes -Wmaybe-uninitialized warn about values
# that are set (a std::variant's other alternative); the ordinary build keeps it.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-fno-ipa-cp -Wno-maybe-uninitialized)
endif()

# Each test program runs several times slower under a sanitizer (thread the most).
if("thread" IN_LIST VELMORA_SANITIZE)
  set(velmora_timeout_scale 6)
else()
  set(velmora_timeout_scale 3)
endif()
math(EXPR velmora_scaled_timeout "${VELMORA_TEST_TIMEOUT} * ${velmora_timeout_scale}")
set(VELMORA_TEST_TIMEOUT ${velmora_scaled_timeout})
message(STATUS "Sanitizers: ${velmora_sanitizer_list}; test timeout ${VELMORA_TEST_TIMEOUT} s")
