# Shared build settings: the warnings every target of ours compiles with, and the helper that turns
# a list of test sources into one GoogleTest executable registered with CTest.

add_library(pimlox_warnings INTERFACE)
target_compile_options(pimlox_warnings INTERFACE -Wall -Wextra
    # g++ 12 reports std::string concatenation in optimised builds as overlapping copies (a false
    # positive of its -Wrestrict inside libstdc++, fixed in g++ 13).
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict>)

# Every test program, so one target builds them all (make tsan).
add_custom_target(pimlox_tests)

# pimlox_add_tests(<name> SOURCES <files...> [THREADS <files...>] LIBRARIES <targets...> [LABELS <labels...>]
#                  [RESOURCE_LOCK <resources...>] [SERIAL])
# Sources listed under THREADS are those whose tests start threads: every test of a suite they
# define carries the CTest label `threads`, which `make tsan` runs under ThreadSanitizer. The test
# ThreadLabels.<name> fails when a source under SOURCES starts threads all the same, and
# WholeProgram.<name> runs the program once with all its tests in one process, so a test that
# passes only in a process of its own is caught. LABELS go on every test of the program (`gl` for
# those that open an OpenGL context); tests that share a RESOURCE_LOCK never run at the same time, and
# SERIAL ones run while no other test does.
function(pimlox_add_tests name)
    cmake_parse_arguments(ARG "SERIAL" "" "SOURCES;THREADS;LIBRARIES;LABELS;RESOURCE_LOCK" ${ARGN})
    # The sanitizer defaults are a symbol the runtime looks up, and the private user data folder a
    # GoogleTest environment nothing names, so both are compiled into each program.
    add_executable(${name} ${ARG_SOURCES} ${ARG_THREADS} ${PROJECT_SOURCE_DIR}/tests/support/SanitizerOptions.cpp
        ${PROJECT_SOURCE_DIR}/tests/support/TestUserData.cpp)
    target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} pimlox_test_support GTest::gmock GTest::gtest_main
        pimlox_warnings)
    add_dependencies(pimlox_tests ${name})
    set(environment ENVIRONMENT "PIMLOX_NONINTERACTIVE=1")
    if(ARG_RESOURCE_LOCK)
        list(APPEND environment RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
    endif()
    if(ARG_SERIAL)
        list(APPEND environment RUN_SERIAL TRUE)
    endif()

    # The suites the threaded sources define, as a GoogleTest filter (plain, parameterised and typed).
    set(patterns "")
    foreach(source ${ARG_THREADS})
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
        file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/${source} lines REGEX "^(TYPED_)?TEST(_F|_P)?\\([A-Za-z0-9_]+,")
        foreach(line ${lines})
            string(REGEX REPLACE "^[A-Z_]+\\(([A-Za-z0-9_]+),.*" "\\1" suite "${line}")
            list(APPEND patterns "${suite}.*" "*/${suite}.*" "${suite}/*")
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES patterns)
    if(patterns)
        list(JOIN patterns ":" filter)
        gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_FILTER "${filter}"
            PROPERTIES ${environment} LABELS "threads;${ARG_LABELS}")
        gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_FILTER "-${filter}"
            PROPERTIES ${environment} LABELS "${ARG_LABELS}")
    else()
        gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${environment} LABELS "${ARG_LABELS}")
    endif()

    if(ARG_SOURCES)
        list(TRANSFORM ARG_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE plain)
        add_test(NAME ThreadLabels.${name} COMMAND ${PROJECT_SOURCE_DIR}/scripts/check-thread-labels.sh ${plain})
    endif()
    add_test(NAME WholeProgram.${name} COMMAND ${name})
    # The program tests run one full game after another: their whole program takes longer than the
    # default time-out of a single test.
    set_tests_properties(WholeProgram.${name} PROPERTIES ${environment} LABELS "whole-program;${ARG_LABELS}"
        TIMEOUT 900)
endfunction()

# pimlox_add_benchmark(<name> SOURCES <files...> LIBRARIES <targets...>): one Google Benchmark
# executable, placed in <build>/bench where `make bench` runs it.
function(pimlox_add_benchmark name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} benchmark::benchmark_main pimlox_warnings)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endfunction()
