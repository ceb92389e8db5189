# nlohmann/json (header-only, Debian's nlohmann-json3-dev) for the Windows build, which
# is cross-compiled: the host's /usr/include must not reach mingw's compiler, so the
# target's include folder, in the build tree, holds only a link to the nlohmann headers.

find_path(LUMORA_NLOHMANN_JSON_INCLUDE_DIR nlohmann/json.hpp
    PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT LUMORA_NLOHMANN_JSON_INCLUDE_DIR)
    message(FATAL_ERROR
        "nlohmann/json.hpp not found: install Debian's nlohmann-json3-dev (scripts/packages.sh).")
endif()

set(_lumora_json_include ${CMAKE_BINARY_DIR}/third_party/nlohmann_json/include)
file(MAKE_DIRECTORY ${_lumora_json_include})
file(CREATE_LINK ${LUMORA_NLOHMANN_JSON_INCLUDE_DIR}/nlohmann ${_lumora_json_include}/nlohmann SYMBOLIC)

add_library(lumora_nlohmann_json INTERFACE)
target_include_directories(lumora_nlohmann_json SYSTEM INTERFACE ${_lumora_json_include})
add_library(nlohmann_json::nlohmann_json ALIAS lumora_nlohmann_json)
