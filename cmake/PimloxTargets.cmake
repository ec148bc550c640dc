# Shared build settings: the warnings every target of ours compiles with, and the helper that turns
# a list of test sources into one GoogleTest executable registered with CTest.

add_library(pimlox_warnings INTERFACE)
target_compile_options(pimlox_warnings INTERFACE -Wall -Wextra
    # g++ 12 reports std::string concatenation in optimised builds as overlapping copies (a false
    # positive of its -Wrestrict inside libstdc++, fixed in g++ 13).
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict>)

# pimlox_add_tests(<name> SOURCES <files...> LIBRARIES <targets...> [LABELS <labels...>]
#                  [RESOURCE_LOCK <resources...>])
function(pimlox_add_tests name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES;LABELS;RESOURCE_LOCK" ${ARGN})
    # The sanitizer defaults are a symbol the runtime looks up, so they are compiled into each program.
    add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/SanitizerOptions.cpp)
    target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} pimlox_test_support GTest::gmock GTest::gtest_main
        pimlox_warnings)
    set(properties ENVIRONMENT "PIMLOX_NONINTERACTIVE=1")
    if(ARG_LABELS)
        list(APPEND properties LABELS "${ARG_LABELS}")
    endif()
    if(ARG_RESOURCE_LOCK)
        list(APPEND properties RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${properties})
endfunction()

# pimlox_add_benchmark(<name> SOURCES <files...> LIBRARIES <targets...>): one Google Benchmark
# executable, placed in <build>/bench where `make bench` runs it.
function(pimlox_add_benchmark name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} benchmark::benchmark_main pimlox_warnings)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endfunction()
