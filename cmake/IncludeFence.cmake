# Refuses an include through "..": a header is found only by the targets that link its
# layer or unit, and a relative path upwards would reach one past that fence. Run as a
# build step over the sources listed in SOURCES_FILE (one path a line); writes STAMP when
# no source has one.
file(STRINGS ${SOURCES_FILE} _sources)
set(_refused "")
foreach(_source IN LISTS _sources)
    file(STRINGS ${_source} _includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][^>\"]*\\.\\.[/\\\\]")
    foreach(_include IN LISTS _includes)
        string(STRIP "${_include}" _include)
        string(APPEND _refused "\n  ${_source}: ${_include}")
    endforeach()
endforeach()
if(_refused)
    message(FATAL_ERROR "an include through \"..\" reaches past the headers its target links:${_refused}")
endif()
file(TOUCH ${STAMP})
