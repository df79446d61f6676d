# Compiles Allowed.cpp, which must compile, then each case of Mixups.cpp on its own, which must
# not, with the complaint naming the text types (or the literal check). Run by CTest:
#   cmake -DCOMPILER=... -DSOURCE_ROOT=... -DCASES="1;2;..." [-DFLAGS="..."] -P CheckMixups.cmake
set(flags -std=c++20 -fsyntax-only -Wall -Wextra -Werror -I${SOURCE_ROOT})
separate_arguments(extra UNIX_COMMAND "${FLAGS}")
list(APPEND flags ${extra})
set(here ${CMAKE_CURRENT_LIST_DIR})

execute_process(COMMAND ${COMPILER} ${flags} ${here}/Allowed.cpp RESULT_VARIABLE status
                ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Allowed.cpp does not compile:\n${errors}")
endif()

set(failed "")
foreach(case IN LISTS CASES)
  execute_process(COMMAND ${COMPILER} ${flags} -DMIXUP=${case} ${here}/Mixups.cpp
                  RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(status EQUAL 0)
    list(APPEND failed "case ${case} compiled")
  elseif(NOT errors MATCHES "GbkView|GbkBytes|TextLiteralIsNotAscii")
    list(APPEND failed "case ${case} failed for another reason:\n${errors}")
  else()
    message(STATUS "case ${case}: refused")
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "${failed}")
endif()
