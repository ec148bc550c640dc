# Shared build settings: the warnings every target of ours compiles with, and the helper that turns
# a list of test sources into one GoogleTest executable registered with CTest.

add_library(pimlox_warnings INTERFACE)
target_compile_options(pimlox_warnings INTERFACE -Wall -Wextra
    # g++ 12 reports std::string concatenation in optimised builds as overlapping copies (a false
    # positive of its -Wrestrict inside libstdc++, fixed in g++ 13).
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict>)

# Every test program, so one target builds them all, and those that hold tests labelled `threads`
# (make tsan).
add_custom_target(pimlox_tests)
add_custom_target(pimlox_thread_tests)

# pimlox_add_tests(<name> SOURCES <files...> [THREADS <files...>] LIBRARIES <targets...> [LABELS <labels...>]
#                  [RESOURCE_LOCK <resources...>] [SERIAL] [ONCE] [TIMEOUT <seconds>])
# Sources listed under THREADS are those whose tests start threads: every test of a suite they
# define carries the CTest label `threads`, which `make tsan` runs under ThreadSanitizer. The test
# ThreadLabels.<name> fails when a source under SOURCES starts threads all the same, and
# WholeProgram.<name> runs the program once with all its tests in one process, so a test that
# passes only in a process of its own is caught. LABELS go on every test of the program (`gl` for
# those that open an OpenGL context); tests that share a RESOURCE_LOCK never run at the same time, and
# SERIAL ones run while no other test does. A program marked ONCE, whose tests each play a long run
# of the game, has no WholeProgram test: each of its tests runs once in a CI run. TIMEOUT replaces
# the run's default limit for each test of the program.
function(pimlox_add_tests name)
    cmake_parse_arguments(ARG "SERIAL;ONCE" "TIMEOUT" "SOURCES;THREADS;LIBRARIES;LABELS;RESOURCE_LOCK" ${ARGN})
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
    if(ARG_TIMEOUT)
        list(APPEND environment TIMEOUT ${ARG_TIMEOUT})
    endif()
    # A long run of the game, played twice by some tests, takes minutes on two busy cores in the
    # sanitizer tree: longer than the default time-out of a single test.
    if(ARG_ONCE)
        list(APPEND environment TIMEOUT 1200)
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
        add_dependencies(pimlox_thread_tests ${name})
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
    if(ARG_ONCE)
        return()
    endif()
    add_test(NAME WholeProgram.${name} COMMAND ${name})
    # The program tests run one full game after another: their whole program takes longer than the
    # default time-out of a single test, on two busy cores far longer (832 s), and under a load of 100
    # longer still (1,728 s), so it has an hour. The longest runs start first, so the last minutes of
    # a parallel run do not wait on one of them alone.
    set_tests_properties(WholeProgram.${name} PROPERTIES ${environment} LABELS "whole-program;${ARG_LABELS}"
        TIMEOUT 3600 COST 1000)
endfunction()

# pimlox_add_benchmark(<name> SOURCES <files...> LIBRARIES <targets...>): one Google Benchmark
# executable, placed in <build>/bench where `make bench` runs it.
function(pimlox_add_benchmark name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} benchmark::benchmark_main pimlox_warnings)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endfunction()

# pimlox_tree_paths(): the definitions of our targets that name a folder or a program of the checkout
# or the build tree (NAME="<path>") become NAME=pimloxTreePath_NAME, a text array that one generated
# source per tree defines, declared by a generated header every such source includes first. No other
# object then holds where the checkout lies, so the compiler cache serves a clone in another folder.
# Called once, after every target is made.
function(pimlox_tree_paths)
    set(folders ${PROJECT_SOURCE_DIR})
    set(targets "")
    while(folders)
        list(POP_FRONT folders folder)
        get_property(more DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
        list(APPEND targets ${more})
        get_property(below DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
        list(APPEND folders ${below})
    endwhile()
    set(generated ${PROJECT_BINARY_DIR}/tree_paths)
    set(declarations "")
    set(definitions "")
    set(names "")
    set(users "")
    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY)$")
            continue()
        endif()
        get_target_property(entries ${target} COMPILE_DEFINITIONS)
        if(NOT entries)
            continue()
        endif()
        set(kept "")
        set(moved FALSE)
        foreach(entry ${entries})
            set(path FALSE)
            if(entry MATCHES "^([A-Za-z_][A-Za-z0-9_]*)=\"([^\"]*)\"$")
                set(name ${CMAKE_MATCH_1})
                set(value ${CMAKE_MATCH_2})
                foreach(prefix ${PROJECT_SOURCE_DIR}/ ${PROJECT_BINARY_DIR}/ "$<TARGET_FILE:")
                    string(FIND "${value}/" "${prefix}" at)
                    if(at EQUAL 0)
                        set(path TRUE)
                    endif()
                endforeach()
            endif()
            if(path)
                if(NOT name IN_LIST names)
                    list(APPEND names ${name})
                    string(APPEND declarations "extern const char pimloxTreePath_${name}[];\n")
                    string(APPEND definitions "const char pimloxTreePath_${name}[] = \"${value}\";\n")
                    set(value_${name} "${value}")
                elseif(NOT value_${name} STREQUAL value)
                    message(FATAL_ERROR "${target}: ${name} names ${value}, elsewhere ${value_${name}}")
                endif()
                list(APPEND kept "${name}=pimloxTreePath_${name}")
                set(moved TRUE)
            else()
                list(APPEND kept "${entry}")
            endif()
        endforeach()
        if(moved)
            set_property(TARGET ${target} PROPERTY COMPILE_DEFINITIONS "${kept}")
            list(APPEND users ${target})
        endif()
    endforeach()
    if(NOT users)
        return()
    endif()
    file(GENERATE OUTPUT ${generated}/PimloxTreePaths.h CONTENT
        "#pragma once\n// Generated: the folders and programs of this tree that the tests and benchmarks name.\n#ifdef __cplusplus\nextern \"C\" {\n#endif\n${declarations}#ifdef __cplusplus\n}\n#endif\n")
    file(GENERATE OUTPUT ${generated}/PimloxTreePaths.cpp CONTENT
        "#include \"PimloxTreePaths.h\"\n\nextern \"C\" {\n${definitions}}\n")
    add_library(pimlox_tree_paths STATIC ${generated}/PimloxTreePaths.cpp)
    target_include_directories(pimlox_tree_paths PRIVATE ${generated})
    foreach(target ${users})
        target_compile_options(${target} PRIVATE "SHELL:-include ${generated}/PimloxTreePaths.h")
        target_link_libraries(${target} PRIVATE pimlox_tree_paths)
    endforeach()
endfunction()

# pimlox_unity_batches(<list file>): the unity build. The C++ sources of each library and program are
# compiled PIMLOX_UNITY_BATCH at a time: one generated source per batch includes them, in the target's
# order, by a path relative to itself, so the batch reads the same in a clone in another folder and the
# compiler cache serves it. The sources the list file names (one path relative to the checkout a line,
# `#` starts a comment) compile alone wherever they are used: each defines a file-local name, or reads
# a header, that another source of the same target defines otherwise. Called once, after every target
# is made; without PIMLOX_UNITY every source compiles alone. A source that stands alone ends the batch
# before it, so the objects, and with them the order in which a test program registers and runs its
# tests, follow the target's sources as in a build without batches.
function(pimlox_unity_batches list)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list})
    if(NOT PIMLOX_UNITY)
        return()
    endif()
    file(STRINGS ${list} lines)
    set(standalone "")
    foreach(line ${lines})
        string(REGEX REPLACE "#.*" "" line "${line}")
        string(STRIP "${line}" line)
        if(line)
            if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${line})
                message(FATAL_ERROR "${list}: ${line} is not a source of the checkout")
            endif()
            list(APPEND standalone ${PROJECT_SOURCE_DIR}/${line})
        endif()
    endforeach()
    set(folders ${PROJECT_SOURCE_DIR})
    while(folders)
        list(POP_FRONT folders folder)
        get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target ${targets})
            get_target_property(type ${target} TYPE)
            if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY)$")
                continue()
            endif()
            get_target_property(sources ${target} SOURCES)
            get_target_property(base ${target} SOURCE_DIR)
            get_target_property(binary ${target} BINARY_DIR)
            set(kept "")
            set(batch "")
            set(batches 0)
            set(unity ${binary}/unity/${target})
            # The sources left past the last full batch are flushed by one more turn of the loop.
            foreach(source ${sources} "")
                set(path "")
                if(source)
                    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${base})
                endif()
                if(source AND NOT path MATCHES "\\.(c|cpp|cc|cxx)$")
                    # A header compiles nowhere: it neither joins nor ends a batch.
                    list(APPEND kept ${source})
                    continue()
                endif()
                if(path MATCHES "\\.(cpp|cc|cxx)$" AND NOT path IN_LIST standalone)
                    list(APPEND batch ${path})
                    list(LENGTH batch length)
                    if(length LESS PIMLOX_UNITY_BATCH)
                        continue()
                    endif()
                endif()
                list(LENGTH batch length)
                if(length EQUAL 1)
                    list(APPEND kept ${batch})
                elseif(length GREATER 1)
                    set(content "// Generated: one translation unit of ${target}'s sources.\n")
                    foreach(member ${batch})
                        file(RELATIVE_PATH relative ${unity} ${member})
                        string(APPEND content "#include \"${relative}\"\n")
                    endforeach()
                    file(CONFIGURE OUTPUT ${unity}/batch_${batches}.cpp CONTENT "${content}" @ONLY)
                    list(APPEND kept ${unity}/batch_${batches}.cpp)
                    math(EXPR batches "${batches} + 1")
                endif()
                set(batch "")
                # A source that compiles alone follows the batch it ended.
                if(source AND (path IN_LIST standalone OR NOT path MATCHES "\\.(cpp|cc|cxx)$"))
                    list(APPEND kept ${source})
                endif()
            endforeach()
            if(batches GREATER 0)
                list(REMOVE_DUPLICATES kept)
                set_property(TARGET ${target} PROPERTY SOURCES ${kept})
                # g++ reads every source a batch includes as a header, and so warns of each test whose
                # fixture lies in an anonymous namespace: true of a header, not of these sources.
                target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
            endif()
        endforeach()
        get_property(below DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
        list(APPEND folders ${below})
    endwhile()
endfunction()
