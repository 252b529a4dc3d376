# Writes the menu entry at install time (packaging/CMakeLists.txt):
# VIEW_DESKTOP_TEMPLATE configured into VIEW_DESKTOP_FILE, its Exec= naming
# VIEW_PROGRAM_PATH, made absolute (a relative prefix is taken from where the
# install runs, as the files are), and quoted as desktop entries quote.

set(_program "${VIEW_PROGRAM_PATH}")
if(NOT IS_ABSOLUTE "${_program}")
  get_filename_component(_program "${_program}" ABSOLUTE)
endif()
if(_program MATCHES "[\n\r\t]")
  message(FATAL_ERROR "the menu entry cannot name a program whose path has a line break or a tab: ${_program}")
endif()
# An argument with a space or one of the characters a shell would read is
# written within double quotes, where ", `, $ and \ take a backslash. The
# value is a string, whose own escape doubles each backslash, and a literal
# % is %% (% starts a field code).
set(_exec "${_program}")
if(_program MATCHES "[ \"'\\\\><~|&;$*?#()`]")
  string(REPLACE "\\" "\\\\" _exec "${_exec}")
  string(REPLACE "\"" "\\\"" _exec "${_exec}")
  string(REPLACE "`" "\\`" _exec "${_exec}")
  string(REPLACE "$" "\\$" _exec "${_exec}")
  set(_exec "\"${_exec}\"")
  string(REPLACE "\\" "\\\\" _exec "${_exec}")
endif()
string(REPLACE "%" "%%" _exec "${_exec}")

set(VIEW_EXEC "${_exec}")
configure_file("${VIEW_DESKTOP_TEMPLATE}" "${VIEW_DESKTOP_FILE}" @ONLY)
