# Runs in CPack between staging and packing: gives every staged file and folder the
# release time, since the zip and the installer both record modification times.
if(NOT IS_DIRECTORY "${CPACK_TEMPORARY_DIRECTORY}")
    message(FATAL_ERROR "no staging folder at \"${CPACK_TEMPORARY_DIRECTORY}\"")
endif()
file(GLOB_RECURSE _lumora_staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
execute_process(
    COMMAND touch -h -d "@${CPACK_LUMORA_SOURCE_DATE_EPOCH}" "${CPACK_TEMPORARY_DIRECTORY}" ${_lumora_staged}
    RESULT_VARIABLE _lumora_touched)
if(NOT _lumora_touched EQUAL 0)
    message(FATAL_ERROR "cannot set the file times of the staged files")
endif()
