# Writes the COMMANDS section of velmora-cli's manual page, for help2man --include:
# each command the tool's --help lists, with its own --help as it prints it.
# Called with -DCLI=<the tool> -DOUTPUT=<file>.
execute_process(COMMAND "${CLI}" --help OUTPUT_VARIABLE tool_help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${CLI} --help failed: ${status}")
endif()
string(REGEX MATCH "Commands:\n([^\n]+\n)+" listing "${tool_help}")
string(REGEX MATCHALL "\n  [a-z]+  " names "${listing}")
if(NOT names)
  message(FATAL_ERROR "No commands found in the help of ${CLI}")
endif()

# Roff takes the help as it is, in a block of its own lines: a backslash and a minus
# written out, and no line read as a request.
function(as_roff text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(section "[COMMANDS]\nEach command has options of its own, after its name.\n")
foreach(entry IN LISTS names)
  string(STRIP "${entry}" name)
  execute_process(COMMAND "${CLI}" ${name} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${CLI} ${name} --help failed: ${status}")
  endif()
  as_roff("${help}" help)
  string(APPEND section ".SS ${name}\n.nf\n${help}.fi\n")
endforeach()
file(WRITE "${OUTPUT}" "${section}")
