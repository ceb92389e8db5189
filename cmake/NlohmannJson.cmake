# nlohmann/json (header-only) for the Windows build: the installed package where there is
# one for the target (MSYS2's nlohmann-json), else Debian's nlohmann-json3-dev. The cross
# build must not let the host's /usr/include reach mingw's compiler, so there the target's
# include folder, in the build tree, holds only a link to the nlohmann headers.

find_package(nlohmann_json 3 CONFIG QUIET)
if(nlohmann_json_FOUND)
    return()
endif()

find_path(LUMORA_NLOHMANN_JSON_INCLUDE_DIR nlohmann/json.hpp
    PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT LUMORA_NLOHMANN_JSON_INCLUDE_DIR)
    message(FATAL_ERROR
        "nlohmann/json.hpp not found: install Debian's nlohmann-json3-dev (scripts/packages.sh) "
        "or MSYS2's mingw-w64-x86_64-nlohmann-json.")
endif()

set(_lumora_json_include ${CMAKE_BINARY_DIR}/third_party/nlohmann_json/include)
file(MAKE_DIRECTORY ${_lumora_json_include})
file(CREATE_LINK ${LUMORA_NLOHMANN_JSON_INCLUDE_DIR}/nlohmann ${_lumora_json_include}/nlohmann SYMBOLIC)

add_library(lumora_nlohmann_json INTERFACE)
target_include_directories(lumora_nlohmann_json SYSTEM INTERFACE ${_lumora_json_include})
add_library(nlohmann_json::nlohmann_json ALIAS lumora_nlohmann_json)
