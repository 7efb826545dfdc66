# vexi_add_gtest(NAME SOURCES a.cpp ... LIBS lib ... [ENV VAR=value ...]
#                [LABELS label ...] [TIMEOUT seconds])
# One GoogleTest binary; its cases are registered with CTest one by one, so
# ctest -j spreads them over the cores. Every case is labelled "gui" when the
# binary runs on the Qt test main (windows, an event loop) and "unit"
# otherwise; LABELS adds more, "external" for cases that start programs or
# services of the system (astropy, fitsverify, ImageMagick, SANE, D-Bus).
# ctest -L unit / -L gui / -LE external pick them.
function(vexi_add_gtest name)
    cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common)
    target_compile_definitions(${name} PRIVATE
        VEXI_SOURCE_DIR="${PROJECT_SOURCE_DIR}" VEXI_BINARY_DIR="${PROJECT_BINARY_DIR}")
    if(VEXI_QT_TEST_MAIN IN_LIST T_SOURCES)
        set(labels gui)
    else()
        set(labels unit)
    endif()
    list(APPEND labels ${T_LABELS})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT ${VEXI_TEST_TIMEOUT})
    endif()
    # The discovery script flattens list-valued properties, so the
    # environment and the labels are set by a script of our own that ctest
    # reads after the discovered cases.
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        NO_PRETTY_VALUES
        DISCOVERY_TIMEOUT 60
        TEST_LIST ${name}_CASES
        PROPERTIES TIMEOUT ${T_TIMEOUT})
    set(env QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 ${T_ENV})
    set(props ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
    file(WRITE ${props}
        "if(${name}_CASES)\n"
        "  set_tests_properties(\${${name}_CASES} PROPERTIES ENVIRONMENT \"${env}\" LABELS \"${labels}\")\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${props})
endfunction()

# vexi_add_bench(NAME SOURCES a.cpp ... LIBS lib ...)
function(vexi_add_bench name)
    cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${B_SOURCES})
    target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endfunction()
set(VEXI_QT_TEST_MAIN ${PROJECT_SOURCE_DIR}/tests/common/qt_test_main.cpp)
