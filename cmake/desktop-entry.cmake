# Run by `cmake --install` (see install.cmake): writes the desktop entry for
# the program's installed path and installs it.

# The Exec key's own quoting: a path with a space or a reserved character is
# quoted, with ", `, $ and \ escaped inside; % is doubled outside field codes.
set(exec "${TALLYRA_INSTALLED_PROGRAM}")
string(REPLACE "%" "%%" exec "${exec}")
if(exec MATCHES "[] \t\"'\\\\><~|&;$*?#()`[]")
  string(REPLACE "\\" "\\\\" exec "${exec}")
  string(REPLACE "\"" "\\\"" exec "${exec}")
  string(REPLACE "`" "\\`" exec "${exec}")
  string(REPLACE "$" "\\$" exec "${exec}")
  set(exec "\"${exec}\"")
  # A string value of a desktop entry escapes each backslash once more.
  string(REPLACE "\\" "\\\\" exec "${exec}")
endif()
set(TALLYRA_EXEC "${exec}")

configure_file("${TALLYRA_ENTRY_TEMPLATE}" "${TALLYRA_ENTRY}" @ONLY)
file(INSTALL "${TALLYRA_ENTRY}" DESTINATION "${TALLYRA_ENTRY_FOLDER}")
