# Checks the release zip: it holds exactly lumora.exe, lumora-identity.exe and
# README.txt in one top-level folder; both programs are stripped and lumora.exe stays
# within 1.2 MB; the read-me is ASCII text with CRLF line ends.
# cmake -DZIP=<zip> -DTOP=<folder name> -DWORK=<scratch folder> -DOBJDUMP=<objdump> -P check_zip.cmake

set(_failures "")
macro(fail text)
    string(APPEND _failures "  ${text}\n")
endmacro()

if(NOT EXISTS "${ZIP}")
    message(FATAL_ERROR "no zip at ${ZIP}: build it with cmake --build build/windows --target package")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf "${ZIP}"
    OUTPUT_VARIABLE _listing RESULT_VARIABLE _listed)
if(NOT _listed EQUAL 0)
    message(FATAL_ERROR "cannot list ${ZIP}")
endif()
string(REGEX REPLACE "\n$" "" _listing "${_listing}")
string(REPLACE "\n" ";" _entries "${_listing}")
list(SORT _entries)
set(_expected "${TOP}/README.txt" "${TOP}/lumora-identity.exe" "${TOP}/lumora.exe")
list(SORT _expected)
if(NOT _entries STREQUAL _expected)
    fail("entries are [${_entries}], expected [${_expected}]")
endif()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf "${ZIP}" WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE _extracted)
if(NOT _extracted EQUAL 0)
    message(FATAL_ERROR "cannot extract ${ZIP}")
endif()

foreach(_program lumora.exe lumora-identity.exe)
    set(_file "${WORK}/${TOP}/${_program}")
    if(NOT EXISTS "${_file}")
        continue()
    endif()
    execute_process(COMMAND ${OBJDUMP} -h -t "${_file}" OUTPUT_VARIABLE _sections RESULT_VARIABLE _dumped)
    if(NOT _dumped EQUAL 0)
        fail("${_program}: objdump cannot read it")
    elseif(_sections MATCHES "\\.debug_")
        fail("${_program}: has debug sections, it is not stripped")
    elseif(NOT _sections MATCHES "SYMBOL TABLE:[ \t\r\n]*no symbols")
        fail("${_program}: has a symbol table, it is not stripped")
    endif()
endforeach()

set(_limit 1200000)
file(SIZE "${WORK}/${TOP}/lumora.exe" _size)
if(_size GREATER _limit)
    fail("lumora.exe is ${_size} bytes, more than ${_limit}")
endif()

# Read as hex (a text read would drop the CRs), one "xx;" per byte.
file(READ "${WORK}/${TOP}/README.txt" _readme HEX)
string(REGEX REPLACE "(..)" "\\1;" _bytes "${_readme}")
if(_bytes STREQUAL "" OR _bytes MATCHES "(^|;)([89a-f].|0[0-8bcef]|1.|7f);")
    fail("README.txt is not plain ASCII text")
endif()
string(REPLACE "0d;0a;" "" _rest "${_bytes}")
if(_rest MATCHES "(^|;)0[ad];")
    fail("README.txt has line ends other than CRLF")
endif()

file(REMOVE_RECURSE "${WORK}")
if(_failures)
    message(FATAL_ERROR "${ZIP}:\n${_failures}")
endif()
message(STATUS "${ZIP}: ${_entries}; lumora.exe ${_size} bytes")
