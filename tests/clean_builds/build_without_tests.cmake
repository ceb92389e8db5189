# The product alone: configures a new build with LUMORA_BUILD_TESTS=OFF, builds its
# packages, and checks that both exist, that the only programs it links are the shell,
# the support tool and the installer's runtime-check plug-in, and that neither the cache nor the build files name anything
# that only the tests or the developer's tools need (GoogleTest, the Wine emulator,
# Node, the stand-in runtime, the shell harness, lumora-watch).
# cmake -DSOURCE=<tree> -DWORK=<new build folder> [-DTOOLCHAIN=<file>] -P build_without_tests.cmake
foreach(_variable SOURCE WORK)
    if(NOT DEFINED ${_variable})
        message(FATAL_ERROR "${_variable} is not set")
    endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
set(_configure "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${WORK}" -G Ninja -DLUMORA_BUILD_TESTS=OFF)
if(TOOLCHAIN)
    list(APPEND _configure "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}")
endif()
execute_process(COMMAND ${_configure} RESULT_VARIABLE _result OUTPUT_VARIABLE _output ERROR_VARIABLE _output)
if(NOT _result EQUAL 0)
    message(FATAL_ERROR "configuring without the tests failed:\n${_output}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK}" --target package
    RESULT_VARIABLE _result OUTPUT_VARIABLE _output ERROR_VARIABLE _output)
if(NOT _result EQUAL 0)
    message(FATAL_ERROR "building the packages without the tests failed:\n${_output}")
endif()

file(GLOB _zips "${WORK}/lumora-*-win64.zip")
file(GLOB _installers "${WORK}/lumora-*-win64-setup.exe")
list(LENGTH _zips _zip_count)
list(LENGTH _installers _installer_count)
if(NOT _zip_count EQUAL 1 OR NOT _installer_count EQUAL 1)
    message(FATAL_ERROR "expected one zip and one installer, found: ${_zips} ${_installers}")
endif()

# Every program and library the build links, against the product's two programs and the
# plug-in packed into the installer.
file(STRINGS "${WORK}/build.ninja" _links REGEX "^build [^:]+: CXX_(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)_LINKER")
list(TRANSFORM _links REPLACE "^build ([^:]+):.*$" "\\1")
list(SORT _links)
if(NOT _links STREQUAL "app/lumora.exe;packaging/nsis-plugins/lumora_runtime.dll;tools/lumora-identity.exe")
    message(FATAL_ERROR "the build without the tests links more than the shell, the support tool and the "
        "installer's plug-in: ${_links}")
endif()

# The tree's and the build's own paths say nothing of their contents: they go first.
set(_failures "")
foreach(_file CMakeCache.txt build.ninja)
    file(READ "${WORK}/${_file}" _text)
    string(REPLACE "${SOURCE}" "<source>" _text "${_text}")
    string(REPLACE "${WORK}" "<build>" _text "${_text}")
    string(TOLOWER "${_text}" _text)
    foreach(_word gtest googletest gmock wine node standin harness lumora-watch lumora_watch)
        string(FIND "${_text}" "${_word}" _at)
        if(NOT _at EQUAL -1)
            math(EXPR _from "${_at} - 60")
            if(_from LESS 0)
                set(_from 0)
            endif()
            string(SUBSTRING "${_text}" ${_from} 120 _context)
            string(APPEND _failures "${_file} names \"${_word}\": ...${_context}...\n")
        endif()
    endforeach()
endforeach()
if(_failures)
    message(FATAL_ERROR "the build without the tests still needs them:\n${_failures}")
endif()
message(STATUS "both packages built from the shell, the support tool and the installer's plug-in; cache and "
    "build files name no test dependency or developer's tool")
