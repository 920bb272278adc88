# Writes the AppStream metainfo from its template, with a <url> for each web address that
# is set, the screenshots only where there is a folder to take them from, and the releases
# that NEWS tells of. Included by packaging/, or run on its own by the packaging tests to
# check a build with addresses:
#   cmake -DIN=... -DOUT=... -DNEWS=... -DPYTHON=... -DINFUSOTTO_AUTHORS=... [-DINFUSOTTO_HOMEPAGE_URL=...] -P metainfo.cmake
function(infusotto_write_metainfo in out news python)
    execute_process(COMMAND "${python}" "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/news_releases.py" "${news}"
                    OUTPUT_VARIABLE INFUSOTTO_METAINFO_RELEASES OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
    set(INFUSOTTO_METAINFO_URLS "")
    foreach(pair "homepage;INFUSOTTO_HOMEPAGE_URL" "bugtracker;INFUSOTTO_BUGS_URL")
        list(GET pair 0 type)
        list(GET pair 1 variable)
        if(NOT "${${variable}}" STREQUAL "")
            string(APPEND INFUSOTTO_METAINFO_URLS "\n  <url type=\"${type}\">${${variable}}</url>")
        endif()
    endforeach()
    set(INFUSOTTO_METAINFO_SCREENSHOTS "")
    if(NOT "${INFUSOTTO_SCREENSHOTS_URL}" STREQUAL "")
        string(REGEX REPLACE "/+$" "" base "${INFUSOTTO_SCREENSHOTS_URL}")
        # file name, English caption, Italian caption; the first is the default.
        set(shots
            "selection|The selection window: which tea would you like?|La finestra di scelta: che tipo di tè vuoi bere?"
            "stage-2|The second stage window, a minute into the brew|La seconda finestra, dopo un minuto d'infusione"
            "ready|The ready window: the tea is ready|La finestra finale: il tè è pronto"
            "windows-selection|The selection window on Windows|La finestra di scelta su Windows")
        set(INFUSOTTO_METAINFO_SCREENSHOTS "\n  <screenshots>")
        set(type " type=\"default\"")
        foreach(shot IN LISTS shots)
            string(REPLACE "|" ";" shot "${shot}")
            list(GET shot 0 file)
            list(GET shot 1 caption)
            list(GET shot 2 caption_it)
            string(APPEND INFUSOTTO_METAINFO_SCREENSHOTS "\n    <screenshot${type}>"
                "\n      <caption>${caption}</caption>"
                "\n      <caption xml:lang=\"it\">${caption_it}</caption>"
                "\n      <image>${base}/${file}.png</image>"
                "\n    </screenshot>")
            set(type "")
        endforeach()
        string(APPEND INFUSOTTO_METAINFO_SCREENSHOTS "\n  </screenshots>")
    endif()
    foreach(variable INFUSOTTO_METAINFO_URLS INFUSOTTO_METAINFO_SCREENSHOTS INFUSOTTO_AUTHORS)
        string(REPLACE "&" "&amp;" ${variable} "${${variable}}")
    endforeach()
    configure_file("${in}" "${out}" @ONLY)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    infusotto_write_metainfo("${IN}" "${OUT}" "${NEWS}" "${PYTHON}")
endif()
