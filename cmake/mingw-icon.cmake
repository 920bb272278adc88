# Run as a script: splits an .ico file into a resource script of its own numbering.
# windres's ICON statement numbers the images 1, 2, 3; the program's icon images are
# 30001, 30002, ... in group 1. This writes each image as a raw RT_ICON (type 3) and
# the directory as an RT_GROUP_ICON (type 14) that names them.
#   cmake -DICO=... -DFIRST_ID=30001 -DGROUP_ID=1 -DOUTPUT=... -P mingw-icon.cmake

file(READ "${ICO}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR file_size "${digits} / 2")

# The little-endian number of `count` bytes at byte `offset`.
function(ico_number offset count out)
    math(EXPR end "${offset} + ${count}")
    if(end GREATER file_size)
        message(FATAL_ERROR "${ICO}: truncated at byte ${offset}")
    endif()
    set(value 0)
    math(EXPR i "${count} - 1")
    while(i GREATER_EQUAL 0)
        math(EXPR at "(${offset} + ${i}) * 2")
        string(SUBSTRING "${hex}" ${at} 2 byte)
        math(EXPR value "${value} * 256 + 0x${byte}")
        math(EXPR i "${i} - 1")
    endwhile()
    set(${out} ${value} PARENT_SCOPE)
endfunction()

# Resource data is written as 16-bit words, so every block must have an even length.
function(rc_words byte_hex out)
    string(LENGTH "${byte_hex}" n)
    math(EXPR odd "${n} % 4")
    if(NOT odd EQUAL 0)
        message(FATAL_ERROR "${ICO}: a block of odd length cannot be written as words")
    endif()
    string(REGEX REPLACE "(..)(..)" "0x\\2\\1, " words "${byte_hex}")
    # Eight words a line (CMake's expressions have no counted repetition).
    string(REGEX REPLACE "(0x...., 0x...., 0x...., 0x...., 0x...., 0x...., 0x...., 0x....,) " "\\1\n    "
           words "${words}")
    string(REGEX REPLACE ",[ \n]*$" "" words "${words}")
    set(${out} "${words}" PARENT_SCOPE)
endfunction()

function(hex_of value bytes out)
    set(result "")
    foreach(i RANGE 1 ${bytes})
        math(EXPR byte "${value} % 256")
        math(EXPR value "${value} / 256")
        math(EXPR byte "${byte}" OUTPUT_FORMAT HEXADECIMAL)
        string(SUBSTRING "${byte}" 2 -1 byte)
        string(LENGTH "${byte}" len)
        if(len EQUAL 1)
            set(byte "0${byte}")
        endif()
        string(APPEND result "${byte}")
    endforeach()
    set(${out} "${result}" PARENT_SCOPE)
endfunction()

ico_number(0 2 reserved)
ico_number(2 2 type)
ico_number(4 2 count)
if(NOT reserved EQUAL 0 OR NOT type EQUAL 1 OR count EQUAL 0)
    message(FATAL_ERROR "${ICO}: not an icon file")
endif()

set(body "")
hex_of(0 2 group)
hex_of(1 2 group_type)
hex_of(${count} 2 group_count)
set(group "${group}${group_type}${group_count}")
math(EXPR last "${count} - 1")
foreach(n RANGE ${last})
    math(EXPR entry "6 + 16 * ${n}")
    math(EXPR size_at "${entry} + 8")
    math(EXPR offset_at "${entry} + 12")
    ico_number(${size_at} 4 size)
    ico_number(${offset_at} 4 offset)
    math(EXPR id "${FIRST_ID} + ${n}")
    math(EXPR end "${offset} + ${size}")
    if(end GREATER file_size)
        message(FATAL_ERROR "${ICO}: image ${n} runs past the end of the file")
    endif()
    # The group entry is the file's entry with the image's id in place of its offset.
    math(EXPR entry_digits "${entry} * 2")
    string(SUBSTRING "${hex}" ${entry_digits} 24 head)
    hex_of(${id} 2 id_hex)
    string(APPEND group "${head}${id_hex}")

    math(EXPR image_at "${offset} * 2")
    math(EXPR image_digits "${size} * 2")
    string(SUBSTRING "${hex}" ${image_at} ${image_digits} image)
    rc_words("${image}" words)
    string(APPEND body "${id} 3\nBEGIN\n    ${words}\nEND\n\n")
endforeach()
rc_words("${group}" group_words)

file(WRITE "${OUTPUT}.tmp"
"// Generated from ${ICO}; do not edit.\n"
"LANGUAGE 0, 0\n\n"
"${body}"
"${GROUP_ID} 14\nBEGIN\n    ${group_words}\nEND\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
