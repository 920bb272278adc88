# What a test runs, looked for at configure time. The second ring (INFUSOTTO_DESKTOP_TESTS:
# the desktop, Wine and packaging-tool tests) needs each to be there: a missing one stops the
# configuration, naming it and the Debian package that installs it. In the first ring a
# test whose tools are missing is left out, and the configuration says so.
#
#   infusotto_test_tools(<found-var> [PROGRAM <name> <package>]... [PYTHON <module> <package>]...)
#
# Sets <found-var> to whether all are there, and INFUSOTTO_TOOL_<name> to each program's path.
function(infusotto_test_tools found)
    set(missing)
    set(rest ${ARGN})
    while(rest)
        list(POP_FRONT rest kind name package)
        if(NOT package)
            message(FATAL_ERROR "infusotto_test_tools: ${kind} ${name} names no package")
        endif()
        string(MAKE_C_IDENTIFIER "${name}" id)
        if(kind STREQUAL "PROGRAM")
            find_program(INFUSOTTO_TOOL_${id} ${name})
            set(there "${INFUSOTTO_TOOL_${id}}")
        elseif(kind STREQUAL "PYTHON")
            if(NOT DEFINED INFUSOTTO_PYTHON_${id})
                # The interpreter the tests run on.
                execute_process(COMMAND /usr/bin/python3 -c "import ${name}" RESULT_VARIABLE status
                                OUTPUT_QUIET ERROR_QUIET)
                if(status EQUAL 0)
                    set(INFUSOTTO_PYTHON_${id} ON CACHE INTERNAL "")
                else()
                    set(INFUSOTTO_PYTHON_${id} OFF CACHE INTERNAL "")
                endif()
            endif()
            set(there "${INFUSOTTO_PYTHON_${id}}")
            set(name "python3's module ${name}")
        else()
            message(FATAL_ERROR "infusotto_test_tools: ${kind} is neither PROGRAM nor PYTHON")
        endif()
        if(NOT there)
            list(APPEND missing "${name} (Debian package ${package})")
        endif()
    endwhile()
    if(missing AND INFUSOTTO_DESKTOP_TESTS)
        list(JOIN missing "\n  " missing)
        message(FATAL_ERROR "INFUSOTTO_DESKTOP_TESTS is on, and its tests need what is not installed:\n  ${missing}\n"
                            "Install it, or configure with -DINFUSOTTO_DESKTOP_TESTS=OFF for the tests that need no desktop.")
    endif()
    if(missing)
        list(JOIN missing ", " listed)
        message(STATUS "Left out, for want of ${listed}: tests in ${CMAKE_CURRENT_SOURCE_DIR}")
        set(${found} OFF PARENT_SCOPE)
    else()
        set(${found} ON PARENT_SCOPE)
    endif()
endfunction()
