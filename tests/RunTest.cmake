# Runs one test program (TEST_PROGRAM) and fails it when the program fails or
# skips a case for a reason it may not skip for. A skip passes only when its
# line matches the regular expression ALLOWED_SKIPS, or UNPRIVILEGED_SKIPS
# while the test does not run as root (CI runs as root).
# TIMEOUT: seconds before the program is ended and the test fails.
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND "${TEST_PROGRAM}"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output ERROR_VARIABLE output
    ECHO_OUTPUT_VARIABLE ECHO_ERROR_VARIABLE
    TIMEOUT ${TIMEOUT})

set(allowed "${ALLOWED_SKIPS}")
if(NOT uid STREQUAL "0" AND UNPRIVILEGED_SKIPS)
    if(allowed)
        set(allowed "${allowed}|(${UNPRIVILEGED_SKIPS})")
    else()
        set(allowed "${UNPRIVILEGED_SKIPS}")
    endif()
endif()
# One list entry per line; a semicolon in a line would split it.
string(REPLACE ";" "," output "${output}")
string(REGEX MATCHALL "SKIP   : [^\n]*" skips "${output}")
set(unexpected "")
foreach(skip IN LISTS skips)
    if(NOT allowed OR NOT skip MATCHES "${allowed}")
        string(APPEND unexpected "\n  ${skip}")
    endif()
endforeach()

if(NOT result STREQUAL "0")
    message(FATAL_ERROR "${TEST_PROGRAM} failed: ${result}")
endif()
if(unexpected)
    message(FATAL_ERROR "${TEST_PROGRAM} skipped for a reason not on the tests' "
                        "allow-list (tests/CMakeLists.txt):${unexpected}")
endif()
