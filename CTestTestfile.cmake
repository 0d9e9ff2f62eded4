# ctest reads this file only where there is nothing built to test: at the
# top of the tree, when a test preset's build folder is not there yet, or in
# that folder afterwards, through the copy left below.
string(CONCAT message "nothing is built here to test. A test preset runs the suite of the build "
    "its workflow makes: run `cmake --workflow --preset <name>` first, which builds and tests "
    "(sanitize builds build/sanitize, clang build/clang, default and memcheck build/default). "
    "After it, `ctest --preset <name>` runs the suite again.")

# ctest makes the preset's folder after this file, so the next run reads that
# folder instead: leave this message there too, for its configure to replace.
file(REAL_PATH . here)
if(EXISTS ${here}/CMakePresets.json)
    foreach(folder build/default build/clang build/sanitize)
        if(NOT EXISTS ${here}/${folder}/CMakeCache.txt
                AND NOT EXISTS ${here}/${folder}/CTestTestfile.cmake)
            file(WRITE ${here}/${folder}/CTestTestfile.cmake
                "message(FATAL_ERROR [[${message}]])\n")
        endif()
    endforeach()
endif()
message(FATAL_ERROR ${message})
