# Builds the installer with wixl, then sets what wixl leaves out or gets wrong: the
# database's code page (1252), the summary's language (Italian, 1040), the program's
# version in the File table, and an Upgrade table that also replaces a build of the same
# version (wixl's MajorUpgrade has no AllowSameVersionUpgrades). Run by the build, and by
# the installer's test for a rebuild and a later version.
#   cmake -DWIXL=... -DMSIBUILD=... -DSOURCE=x.wxs -DOUTPUT=x.msi -DWORKDIR=... -DVERSION=1.0.0
#         -DFILE_VERSION=1.0.0.0 -DAUTHORS=... -DUPGRADE_CODE=GUID -P build-msi.cmake
foreach(var WIXL MSIBUILD SOURCE OUTPUT WORKDIR VERSION FILE_VERSION AUTHORS UPGRADE_CODE)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "build-msi.cmake: -D${var}=... is missing")
    endif()
endforeach()

function(run)
    execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${WORKDIR}" RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        file(REMOVE "${OUTPUT}")
        list(JOIN ARGN " " command)
        message(FATAL_ERROR "build-msi.cmake: failed (${result}): ${command}")
    endif()
endfunction()

set(partial "${OUTPUT}.partial")
file(REMOVE "${partial}")
run("${WIXL}" --arch x64 --output "${partial}" "${SOURCE}")

# Keys of the Upgrade table cannot be updated: its rows are written anew. Any version up to
# this one, this one included, is replaced; a later one is only noted. libmsi inserts a
# row only with every column named ('' for none), and deletes one row a query.
set(columns "(`UpgradeCode`, `VersionMin`, `VersionMax`, `Language`, `Attributes`, `Remove`, `ActionProperty`)")
set(upgrade_rows
    "DELETE FROM `Upgrade` WHERE `ActionProperty` = 'WIX_DOWNGRADE_DETECTED'"
    "DELETE FROM `Upgrade` WHERE `ActionProperty` = 'WIX_UPGRADE_DETECTED'"
    "INSERT INTO `Upgrade` ${columns} VALUES ('{${UPGRADE_CODE}}', '${VERSION}', '', '', 2, '', 'WIX_DOWNGRADE_DETECTED')"
    "INSERT INTO `Upgrade` ${columns} VALUES ('{${UPGRADE_CODE}}', '', '${VERSION}', '', 513, '', 'WIX_UPGRADE_DETECTED')")
set(queries
    "UPDATE `Property` SET `Value` = '${VERSION}' WHERE `Property` = 'ProductVersion'"
    "UPDATE `File` SET `Version` = '${FILE_VERSION}' WHERE `File` = 'InfusottoExe'"
    ${upgrade_rows})
foreach(query IN LISTS queries)
    run("${MSIBUILD}" "${partial}" -q "${query}")
endforeach()

# A table of this name sets the database's code page when imported.
get_filename_component(idt_dir "${partial}" DIRECTORY)
set(idt "${idt_dir}/_ForceCodepage.idt")
file(WRITE "${idt}" "\r\n\r\n1252\t_ForceCodepage\r\n")
run("${MSIBUILD}" "${partial}" -i "${idt}")
file(REMOVE "${idt}")

# Called as it is: through run(), the template's semicolon would split it in two.
execute_process(COMMAND "${MSIBUILD}" "${partial}" -s "Infusotto ${VERSION}" "${AUTHORS}" "x64;1040"
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "build-msi.cmake: msibuild could not set the summary (${result})")
endif()
file(RENAME "${partial}" "${OUTPUT}")
