# What only the tests need. GoogleTest: the installed one where there is one (MSYS2's
# gtest, Debian's libgtest-dev for the native build), else built here from Debian's
# source package (the cross build: Debian has no GoogleTest built for mingw-w64).

find_package(GTest QUIET)
if(NOT GTest_FOUND)
    set(LUMORA_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH
        "GoogleTest's sources, built here where no installed GoogleTest is found")
    if(NOT EXISTS ${LUMORA_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
        message(FATAL_ERROR
            "GoogleTest was not found: install Debian's googletest (sources) or libgtest-dev, or "
            "MSYS2's mingw-w64-x86_64-gtest; or configure with -DLUMORA_BUILD_TESTS=OFF (and "
            "-DLUMORA_BUILD_RUN_TOOLS=ON for what scripts/run.sh needs).")
    endif()
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(${LUMORA_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()
include(GoogleTest)
