# Read by CPack once per generator.

# The zip stores local times (DOS dates): fix the zone so they do not depend on the host.
set(ENV{TZ} UTC0)

if(CPACK_GENERATOR STREQUAL "NSIS")
    set(CPACK_PACKAGE_FILE_NAME "${CPACK_LUMORA_INSTALLER_FILE_NAME}")
endif()
