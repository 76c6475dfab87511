# Qt headers that nearly every translation unit parses; precompiling them once per
# target saves most of each compile.
set(VELMORA_CORE_PCH <QObject> <QString> <QStringList> <QList> <QByteArray> <QVariant>
    <QLoggingCategory> <memory> <optional> <functional>)
set(VELMORA_WIDGETS_PCH ${VELMORA_CORE_PCH} <QWidget> <QApplication> <QPalette> <QColor>
    <QIcon> <QLabel> <QGridLayout>)

# velmora_add_library(NAME [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
# A static library of every .cpp/.h under the calling folder; the folder is its
# public include root.
function(velmora_add_library name)
  cmake_parse_arguments(ARG "" "" "PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  velmora_precompile(${name})
endfunction()

# Precompiles the Qt headers for a target with several sources: the widget set when
# it links Qt Widgets, else the core set.
function(velmora_precompile target)
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  list(LENGTH sources count)
  if(count LESS 3)
    return()
  endif()
  get_target_property(libs ${target} LINK_LIBRARIES)
  if("Qt6::Widgets" IN_LIST libs OR "TavrinWidgets" IN_LIST libs)
    target_precompile_headers(${target} PRIVATE ${VELMORA_WIDGETS_PCH})
  else()
    target_precompile_headers(${target} PRIVATE ${VELMORA_CORE_PCH})
  endif()
endfunction()

# Every test executable links the same Qt modules, so all of them can reuse one
# precompiled header made once.
add_library(velmora_test_base STATIC "${CMAKE_CURRENT_LIST_DIR}/test_pch.cpp")
target_link_libraries(velmora_test_base PUBLIC
  Qt6::Widgets Qt6::Test Qt6::SerialPort Qt6::Network Qt6::Concurrent Qt6::Svg Qt6::SvgWidgets
  QCustomPlotQt6::QCustomPlotQt6)
target_precompile_headers(velmora_test_base PUBLIC ${VELMORA_WIDGETS_PCH} <QTest> <QSignalSpy>)
# Qt Test defines these per test folder, which would make the shared header unusable;
# the tests do not look up test data by path.
target_compile_options(velmora_test_base PUBLIC -UQT_TESTCASE_BUILDDIR -UQT_TESTCASE_SOURCEDIR)

# velmora_add_tests(LIBS ... [LABELS ...])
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
    target_link_libraries(${support_target} PUBLIC ${ARG_LIBS} velmora_test_support)
    target_precompile_headers(${support_target} REUSE_FROM velmora_test_base)
  endif()
  foreach(test_source IN LISTS tests)
    get_filename_component(test_name "${test_source}" NAME_WE)
    add_executable(${test_name} "${test_source}")
    target_link_libraries(${test_name} PRIVATE ${ARG_LIBS} ${support_target} velmora_test_support)
    target_precompile_headers(${test_name} REUSE_FROM velmora_test_base)
    add_test(NAME ${test_name} COMMAND ${test_name})
    set_tests_properties(${test_name} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
      LABELS "${folder};${ARG_LABELS}"
      TIMEOUT ${VELMORA_TEST_TIMEOUT})
  endforeach()
endfunction()
