# Warnings for our own targets only; JUCE's sources keep their own settings.
function(corvane_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()
