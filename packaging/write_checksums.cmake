# Runs in CPack once per generator, after it has made its package: puts the package's
# SHA-256 into SHA256SUMS beside the packages, in the format `sha256sum -c` reads, and
# keeps the lines of the other packages. The lines are sorted by file name, so the
# file's bytes do not depend on the order in which the generators run.
if(NOT CPACK_PACKAGE_FILES)
    message(FATAL_ERROR "CPack names no package file to checksum")
endif()
set(_lumora_made "")
foreach(_lumora_package IN LISTS CPACK_PACKAGE_FILES)
    get_filename_component(_lumora_name "${_lumora_package}" NAME)
    list(APPEND _lumora_made "${_lumora_name}")
endforeach()

# "<name>|<hash>" per package, for sorting by name; the lines of this run's packages go.
set(_lumora_entries "")
if(EXISTS "${CPACK_LUMORA_CHECKSUM_FILE}")
    file(STRINGS "${CPACK_LUMORA_CHECKSUM_FILE}" _lumora_lines)
    foreach(_lumora_line IN LISTS _lumora_lines)
        if(_lumora_line MATCHES "^([0-9a-f]+)  (.+)$" AND NOT CMAKE_MATCH_2 IN_LIST _lumora_made)
            list(APPEND _lumora_entries "${CMAKE_MATCH_2}|${CMAKE_MATCH_1}")
        endif()
    endforeach()
endif()
foreach(_lumora_package IN LISTS CPACK_PACKAGE_FILES)
    get_filename_component(_lumora_name "${_lumora_package}" NAME)
    file(SHA256 "${_lumora_package}" _lumora_hash)
    list(APPEND _lumora_entries "${_lumora_name}|${_lumora_hash}")
endforeach()
list(SORT _lumora_entries)

set(_lumora_text "")
foreach(_lumora_entry IN LISTS _lumora_entries)
    string(REPLACE "|" ";" _lumora_parts "${_lumora_entry}")
    list(GET _lumora_parts 0 _lumora_name)
    list(GET _lumora_parts 1 _lumora_hash)
    string(APPEND _lumora_text "${_lumora_hash}  ${_lumora_name}\n")
endforeach()
file(WRITE "${CPACK_LUMORA_CHECKSUM_FILE}" "${_lumora_text}")
