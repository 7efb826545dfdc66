# vexi_add_gtest(NAME SOURCES a.cpp ... LIBS lib ... [ENV VAR=value ...])
# One GoogleTest binary; its cases are registered with CTest one by one, so
# ctest -j spreads them over the cores.
function(vexi_add_gtest name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS;ENV" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common)
    target_compile_definitions(${name} PRIVATE
        VEXI_SOURCE_DIR="${PROJECT_SOURCE_DIR}" VEXI_BINARY_DIR="${PROJECT_BINARY_DIR}")
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        NO_PRETTY_VALUES
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;${T_ENV}")
endfunction()

# vexi_add_bench(NAME SOURCES a.cpp ... LIBS lib ...)
function(vexi_add_bench name)
    cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${B_SOURCES})
    target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endfunction()
set(VEXI_QT_TEST_MAIN ${PROJECT_SOURCE_DIR}/tests/common/qt_test_main.cpp)
