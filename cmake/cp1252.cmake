# Turns a UTF-8 build setting into a C++ string literal of its Windows-1252 bytes, so the
# texts the program shows all share one encoding. A character the code page lacks stops
# the configuration.
function(infusotto_cp1252_literal value out_var)
    set(dir "${PROJECT_BINARY_DIR}/cp1252")
    file(WRITE "${dir}/utf8.txt" "${value}")
    execute_process(
        COMMAND iconv -f UTF-8 -t WINDOWS-1252 "${dir}/utf8.txt"
        OUTPUT_FILE "${dir}/cp1252.bin"
        RESULT_VARIABLE result
        ERROR_VARIABLE error)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "\"${value}\" cannot be written in Windows-1252: ${error}")
    endif()
    file(READ "${dir}/cp1252.bin" hex HEX)
    string(REGEX REPLACE "(..)" "\\\\x\\1" escaped "${hex}")
    set(${out_var} "\"${escaped}\"" PARENT_SCOPE)
endfunction()
