# How a program and a test are declared, so that each folder's
# CMakeLists.txt says only what is its own.

# chainwork_program(<name> SOURCES <file>... [LIBRARIES <library>...])
# A program of the project, installed with the others.
function(chainwork_program name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBRARIES")
    add_executable(${name} ${arg_SOURCES})
    target_link_libraries(${name} PRIVATE ${arg_LIBRARIES})
    install(TARGETS ${name})
endfunction()

# chainwork_test(<name> SOURCES <file>... [PROGRAM <program>]
#                [LIBRARIES <library>...] [RESOURCE_LOCK <lock>])
# A GoogleTest binary with testsupport and the folder's headers; with PROGRAM it knows the built
# program as PROGRAM_PATH and the failing allocator as FAILALLOC_PATH, and
# is built after both. Its tests are named <name>.<suite>.<test>; with
# RESOURCE_LOCK none of them runs beside another test holding the same
# lock, as tests that change a kernel setting or mount need. Nothing is
# declared when the tests are off.
function(chainwork_test name)
    if(NOT CHAINWORK_TESTS)
        return()
    endif()
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "PROGRAM;RESOURCE_LOCK" "SOURCES;LIBRARIES")
    add_executable(${name} ${arg_SOURCES})
    set_property(GLOBAL APPEND PROPERTY chainwork_tests ${name})
    # A test in the tests/ folder includes its program's headers by name.
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} testsupport GTest::gtest_main)
    if(arg_PROGRAM)
        target_compile_definitions(${name} PRIVATE
            PROGRAM_PATH="$<TARGET_FILE:${arg_PROGRAM}>"
            FAILALLOC_PATH="$<TARGET_FILE:failalloc>")
        add_dependencies(${name} ${arg_PROGRAM} failalloc)
    endif()
    if(arg_RESOURCE_LOCK)
        gtest_discover_tests(${name} TEST_PREFIX "${name}."
            PROPERTIES RESOURCE_LOCK ${arg_RESOURCE_LOCK})
    else()
        gtest_discover_tests(${name} TEST_PREFIX "${name}.")
    endif()
endfunction()

# chainwork_tests_built()
# Once every test is declared: ctest run on this build before any of its
# tests is built says in one line which command builds them, instead of
# failing once for each test binary that is not there. Once one is built,
# ctest runs what there is, and names each binary still missing.
function(chainwork_tests_built)
    get_property(tests GLOBAL PROPERTY chainwork_tests)
    file(RELATIVE_PATH where ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
    if(where STREQUAL "build/default")
        set(build "cmake --build --preset tests")
    elseif(where MATCHES "^build/(clang|sanitize)$")
        set(build "cmake --build --preset ${CMAKE_MATCH_1}")
    else()
        set(build "cmake --build ${PROJECT_BINARY_DIR}")
    endif()
    set(script "")
    foreach(test IN LISTS tests)
        string(APPEND script "if(EXISTS \"$<TARGET_FILE:${test}>\")\n    return()\nendif()\n")
    endforeach()
    string(APPEND script "message(FATAL_ERROR \"the tests are not built: `${build}` builds them\")\n")
    set(check "${PROJECT_BINARY_DIR}/tests_built.cmake")
    file(GENERATE OUTPUT ${check} CONTENT "${script}")
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES ${check})
endfunction()

# chainwork_fuzz(<name> SOURCES <file>... [LIBRARIES <library>...])
# A libFuzzer target; the fuzz preset builds everything with coverage,
# this links the fuzzing engine in. Nothing is declared without the option.
function(chainwork_fuzz name)
    if(NOT CHAINWORK_FUZZ)
        return()
    endif()
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBRARIES")
    add_executable(${name} ${arg_SOURCES})
    # fuzzing.hpp, the one header the targets share; nothing is linked.
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/testsupport)
    target_link_libraries(${name} PRIVATE ${arg_LIBRARIES})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()
