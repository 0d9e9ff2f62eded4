# Lists what each program takes from outside its own folder, one
# "program: what" a line: a library of the project declared elsewhere that
# is linked into it, or a source it compiles, its own libraries' sources
# included. Read from the code model that CMake's file API wrote for a
# configured build, so that a program added later is checked too:
#     cmake -D BUILD=<build directory> -D OUT=<file> -P .ci/standalone.cmake
# A program is an executable the build installs; its folder is the one whose
# CMakeLists.txt declares it.
cmake_minimum_required(VERSION 3.25)

# The field of each element of the array at path in object, as a list;
# empty where the object has no such array.
function(each result object path field)
    set(values "")
    string(JSON array ERROR_VARIABLE none GET "${object}" ${path})
    if(NOT none)
        string(JSON n LENGTH "${array}")
        if(n GREATER 0)
            math(EXPR n "${n} - 1")
            foreach(i RANGE ${n})
                string(JSON value GET "${array}" ${i} ${field})
                list(APPEND values ${value})
            endforeach()
        endif()
    endif()
    set(${result} ${values} PARENT_SCOPE)
endfunction()

# Whether path is folder or lies below it; the code model gives paths
# relative to the top of the source tree, absolute outside it.
function(inside path folder result)
    string(FIND "${path}/" "${folder}/" at)
    if(at EQUAL 0)
        set(${result} TRUE PARENT_SCOPE)
    else()
        set(${result} FALSE PARENT_SCOPE)
    endif()
endfunction()

set(reply ${BUILD}/.cmake/api/v1/reply)
file(GLOB indexes ${reply}/index-*.json)
if(NOT indexes)
    message(FATAL_ERROR "no code model in ${BUILD}: configure it with the query of .ci/standalone")
endif()
# The index names sort by the time they were written; the last is current.
list(SORT indexes)
list(POP_BACK indexes index)
file(READ ${index} json)
string(JSON model GET "${json}" reply client-chainwork codemodel-v2 jsonFile)
file(READ ${reply}/${model} json)

# Every target by a key made from its id: name, type, folder, the targets it
# depends on (the libraries linked in, transitive ones included) and sources.
set(programs "")
each(files "${json}" "configurations;0;targets" jsonFile)
foreach(file ${files})
    file(READ ${reply}/${file} target)
    string(JSON id GET "${target}" id)
    string(MAKE_C_IDENTIFIER "${id}" key)
    string(JSON ${key}_name GET "${target}" name)
    string(JSON ${key}_type GET "${target}" type)
    string(JSON ${key}_folder GET "${target}" paths source)

    each(depends "${target}" dependencies id)
    set(${key}_depends "")
    foreach(depend ${depends})
        string(MAKE_C_IDENTIFIER "${depend}" depend)
        list(APPEND ${key}_depends ${depend})
    endforeach()
    each(${key}_sources "${target}" sources path)

    string(JSON install ERROR_VARIABLE none GET "${target}" install)
    if(${key}_type STREQUAL "EXECUTABLE" AND NOT none)
        list(APPEND programs ${key})
    endif()
endforeach()

set(found "")
foreach(program ${programs})
    set(name ${${program}_name})
    set(folder ${${program}_folder})
    set(compiled ${${program}_sources})
    foreach(depend ${${program}_depends})
        if(NOT ${depend}_type MATCHES "LIBRARY$")
            continue()
        endif()
        inside(${${depend}_folder} ${folder} own)
        if(own)
            list(APPEND compiled ${${depend}_sources})
        else()
            string(APPEND found "${name}: ${${depend}_name}\n")
        endif()
    endforeach()
    foreach(source ${compiled})
        inside(${source} ${folder} own)
        if(NOT own)
            string(APPEND found "${name}: ${source}\n")
        endif()
    endforeach()
endforeach()

list(LENGTH programs count)
file(WRITE ${OUT} "${found}")
message("standalone: ${count} programs in the code model of ${BUILD}")
