# GoogleTest for the cross build: Debian ships its sources, built here with the target's
# compiler. Provides the targets that find_package(GTest) would.
set(INFUSOTTO_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
if(NOT EXISTS "${INFUSOTTO_GOOGLETEST_SOURCE}/CMakeLists.txt")
    message(FATAL_ERROR "No GoogleTest sources in ${INFUSOTTO_GOOGLETEST_SOURCE}: install googletest")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory("${INFUSOTTO_GOOGLETEST_SOURCE}" "${PROJECT_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
# Not our code: our warning flags stay off it.
foreach(target gtest gtest_main)
    set_target_properties(${target} PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
    target_compile_options(${target} PRIVATE -w)
endforeach()
foreach(target gtest gtest_main)
    if(NOT TARGET GTest::${target})  # newer GoogleTest names them itself
        add_library(GTest::${target} ALIAS ${target})
    endif()
endforeach()
# Test programs are listed when ctest runs, under Wine, rather than while building.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
