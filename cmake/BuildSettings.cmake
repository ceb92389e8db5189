# The two build settings of the shell, checked when the build is configured, and the
# header that carries them into the code; then the constants that the code and the
# packaging share, each written only here.

set(LUMORA_CLIENT_TOKEN "TRH7C2M4Q" CACHE STRING
    "Client token sent in the user agent: exactly 9 ASCII letters or digits")
set(LUMORA_START_URL "https://pasar.example/" CACHE STRING
    "Start URL of the marketplace: an https URL of a site's root, ending in /")

if(NOT LUMORA_CLIENT_TOKEN MATCHES "^[A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9]$")
    message(FATAL_ERROR
        "LUMORA_CLIENT_TOKEN is \"${LUMORA_CLIENT_TOKEN}\": it must be exactly 9 ASCII letters or digits (A-Z, a-z, 0-9).")
endif()

# Host: DNS labels of letters, digits and inner hyphens; an optional port; then only "/".
set(_lumora_label "[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?")
if(NOT LUMORA_START_URL MATCHES "^https://${_lumora_label}(\\.${_lumora_label})*(:[0-9]+)?/$")
    message(FATAL_ERROR
        "LUMORA_START_URL is \"${LUMORA_START_URL}\": it must be an https URL of a site's root, "
        "such as https://shop.example/ (scheme https, a host name, an optional port, and a single trailing /).")
endif()
# The port, when one is given, names a TCP port: 1 to 65535 (leading zeros aside).
if(LUMORA_START_URL MATCHES ":([0-9]+)/$")
    string(REGEX REPLACE "^0+" "" _lumora_port "${CMAKE_MATCH_1}")
    string(LENGTH "${_lumora_port}" _lumora_port_digits)
    if(_lumora_port_digits EQUAL 0 OR _lumora_port_digits GREATER 5 OR _lumora_port GREATER 65535)
        message(FATAL_ERROR
            "LUMORA_START_URL is \"${LUMORA_START_URL}\": its port must be a number from 1 to 65535, "
            "such as https://shop.example:8443/ (or no port at all, for 443).")
    endif()
endif()

# The loading page's refresh goes to the site root written without its trailing slash.
string(REGEX REPLACE "/$" "" _lumora_site_root "${LUMORA_START_URL}")
set(LUMORA_SITE_ROOT "${_lumora_site_root}" CACHE INTERNAL "Site root the loading page refreshes to")

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in
    ${CMAKE_BINARY_DIR}/generated/build_settings.h @ONLY)

# The client version: the user agent carries it, the packages are named after it and the
# installer's entry shows it.
set(LUMORA_CLIENT_VERSION 2026.5.11)
configure_file(${CMAKE_CURRENT_LIST_DIR}/client_version.h.in
    ${CMAKE_BINARY_DIR}/generated/client_version.h @ONLY)
# The main window's class: the shell registers it, the installer finds a running shell by it.
set(LUMORA_WINDOW_CLASS Lumora)
configure_file(${CMAKE_CURRENT_LIST_DIR}/window_class.h.in
    ${CMAKE_BINARY_DIR}/generated/window_class.h @ONLY)
add_library(lumora_build_settings INTERFACE)
target_include_directories(lumora_build_settings INTERFACE ${CMAKE_BINARY_DIR}/generated)
