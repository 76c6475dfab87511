# velmora_add_library(NAME [PUBLIC_DEPS ...])
# A static library of every .cpp/.h under the calling folder; the folder is its
# public include root.
function(velmora_add_library name)
  cmake_parse_arguments(ARG "" "" "PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# velmora_add_tests(LIBS ...)
# One Qt Test executable per tst_*.cpp in the calling folder. Other .cpp files in
# the folder are shared fixtures, linked into each of them.
function(velmora_add_tests)
  cmake_parse_arguments(ARG "" "" "LIBS;LABELS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp")
  file(GLOB support CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  list(REMOVE_ITEM support ${tests})
  get_filename_component(folder "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  set(support_target "")
  if(support)
    set(support_target "tests_${folder}_support")
    add_library(${support_target} STATIC ${support})
    target_include_directories(${support_target} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")
    target_link_libraries(${support_target} PUBLIC ${ARG_LIBS} Qt6::Test)
  endif()
  foreach(test_source IN LISTS tests)
    get_filename_component(test_name "${test_source}" NAME_WE)
    add_executable(${test_name} "${test_source}")
    target_link_libraries(${test_name} PRIVATE ${ARG_LIBS} ${support_target} Qt6::Test)
    add_test(NAME ${test_name} COMMAND ${test_name})
    set_tests_properties(${test_name} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
      LABELS "${folder};${ARG_LABELS}"
      TIMEOUT 300)
  endforeach()
endfunction()
