# Writes the AppStream metainfo from its template, with a <url> for each web address that
# is set and the screenshot only where there is a folder to take it from. Included by
# packaging/, or run on its own by the packaging tests to check a build with addresses:
#   cmake -DIN=... -DOUT=... -DINFUSOTTO_AUTHORS=... [-DINFUSOTTO_HOMEPAGE_URL=...] -P metainfo.cmake
function(infusotto_write_metainfo in out)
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
        string(CONCAT INFUSOTTO_METAINFO_SCREENSHOTS "\n  <screenshots>"
            "\n    <screenshot type=\"default\">"
            "\n      <caption>The selection window: which tea would you like?</caption>"
            "\n      <caption xml:lang=\"it\">La finestra di scelta: che tipo di tè vuoi bere?</caption>"
            "\n      <image>${base}/selection.png</image>"
            "\n    </screenshot>"
            "\n  </screenshots>")
    endif()
    foreach(variable INFUSOTTO_METAINFO_URLS INFUSOTTO_METAINFO_SCREENSHOTS INFUSOTTO_AUTHORS)
        string(REPLACE "&" "&amp;" ${variable} "${${variable}}")
    endforeach()
    configure_file("${in}" "${out}" @ONLY)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    infusotto_write_metainfo("${IN}" "${OUT}")
endif()
