# ASan + UBSan for the engine, the plug-in code (JUCE included) and their tests: the
# untrusted-input readers (state blobs, preset files) run under them in the test command.
set(CORVANE_SANITIZE_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)

function(corvane_sanitize target)
    if(CORVANE_SANITIZE)
        target_compile_options(${target} PRIVATE ${CORVANE_SANITIZE_FLAGS})
        # Public, so everything that links a sanitized library links the runtime too.
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "STATIC_LIBRARY")
            target_link_options(${target} PUBLIC -fsanitize=address,undefined)
        else()
            target_link_options(${target} PRIVATE -fsanitize=address,undefined)
        endif()
    endif()
endfunction()
