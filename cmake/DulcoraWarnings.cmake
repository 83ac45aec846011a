# Warnings as errors on our own targets only; third-party headers come in as system headers.
function(dulcora_target_defaults target)
    target_compile_options(${target} PRIVATE
        $<$<CXX_COMPILER_ID:GNU,Clang>:-Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                       -Wno-sign-conversion -Werror>
        $<$<CXX_COMPILER_ID:MSVC>:/W4 /WX /utf-8>)
    if(DULCORA_SANITIZE)
        target_compile_options(${target} PRIVATE -fsanitize=address,undefined
                               -fno-sanitize-recover=all -fno-omit-frame-pointer)
        target_link_options(${target} PUBLIC -fsanitize=address,undefined)
    endif()
endfunction()
