# Warnings for our own targets and sources only; JUCE's module sources keep their own
# settings. Our code builds warning-free, so a warning is an error unless switched off
# (say, for a newer compiler with new warnings).
option(CORVANE_WARNINGS_AS_ERRORS "Treat warnings in our own sources as errors" ON)

set(CORVANE_WARNING_FLAGS -Wall -Wextra)
if(CORVANE_WARNINGS_AS_ERRORS)
    list(APPEND CORVANE_WARNING_FLAGS -Werror)
endif()

function(corvane_warnings target)
    target_compile_options(${target} PRIVATE ${CORVANE_WARNING_FLAGS})
endfunction()
