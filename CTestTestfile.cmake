# ctest reads this file when it is run at the top of the tree, where nothing
# is built: it says where the tests are instead of finding none.
message(FATAL_ERROR "nothing is built here to test. Run `cmake --workflow --preset <name>` "
    "first, which builds the suite of that preset and runs it (default and memcheck in "
    "build/default, clang in build/clang, sanitize in build/sanitize); after it, "
    "`ctest --preset <name>` runs the suite again.")
