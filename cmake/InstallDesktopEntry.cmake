# Part of `cmake --install`: writes the menu entry for the prefix being installed to and installs it.
set(program "${CMAKE_INSTALL_PREFIX}/bin/quillabode")
# The Exec value: quoted, with the quoting escapes, then every backslash doubled again for the string escapes.
string(REPLACE "\\" "\\\\" program "${program}")
string(REPLACE "\"" "\\\"" program "${program}")
string(REPLACE "`" "\\`" program "${program}")
string(REPLACE "$" "\\$" program "${program}")
string(REPLACE "\\" "\\\\" program "${program}")
string(REPLACE "%" "%%" program "${program}")
set(QUILLABODE_PROGRAM "\"${program}\"")
# A folder of its own for each destination: the package's check and the installation's may install at once.
string(MD5 destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(entry "${QUILLABODE_GENERATED}/desktop-${destination}/${QUILLABODE_APP_IDENTIFIER}.desktop")
configure_file("${QUILLABODE_DESKTOP_TEMPLATE}" "${entry}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications" TYPE FILE FILES "${entry}")
