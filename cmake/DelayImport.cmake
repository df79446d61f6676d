# tavo_delay_import(TARGET STEM): links TARGET against STEM.dll so that the DLL is loaded at the
# first call of one of its functions instead of at the program's start. A program that uses the
# DLL only for a feature that is off then never loads it (nor what it depends on).
#
# The delay-import library is made by dlltool from a list of the DLL's exports, read off the
# toolchain's own import library (libSTEM.a), so every function it declares can be called. It is
# made once per build, in delay-import/ of the build folder, and shared by every target that
# delay-imports the same DLL.
function(tavo_delay_import target stem)
  set(delay_lib ${CMAKE_BINARY_DIR}/delay-import/lib${stem}_delay.a)
  if(TARGET ${stem}_delay_import)
    add_dependencies(${target} ${stem}_delay_import)
    target_link_libraries(${target} PUBLIC ${delay_lib} delayimp)
    return()
  endif()
  find_library(TAVO_IMPORT_LIB_${stem} NAMES lib${stem}.a ${stem} PATH_SUFFIXES lib REQUIRED)
  execute_process(COMMAND ${CMAKE_NM} ${TAVO_IMPORT_LIB_${stem}} OUTPUT_VARIABLE symbols
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot read the exports of ${TAVO_IMPORT_LIB_${stem}}")
  endif()
  # "I __imp_Name" (64-bit) or "I __imp__Name@8" (32-bit, stdcall): the export is Name[@8].
  string(REGEX MATCHALL " I __imp_[A-Za-z0-9_@?$]+" imports "${symbols}")
  set(def "LIBRARY ${stem}.dll\nEXPORTS\n")
  foreach(import IN LISTS imports)
    string(REGEX REPLACE "^ I __imp_" "" name "${import}")
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
      string(REGEX REPLACE "^_" "" name "${name}")
    endif()
    string(APPEND def "${name}\n")
  endforeach()
  set(def_file ${CMAKE_BINARY_DIR}/delay-import/${stem}_delay.def)
  file(WRITE ${def_file} "${def}")

  # On 32 bits, --kill-at imports each stdcall function by its plain name, as the DLL exports it.
  set(kill_at "")
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(kill_at --kill-at)
  endif()
  add_custom_command(
    OUTPUT ${delay_lib}
    COMMAND ${CMAKE_DLLTOOL} --input-def ${def_file} --output-delaylib ${delay_lib}
            --dllname ${stem}.dll ${kill_at}
    DEPENDS ${def_file}
    COMMENT "Making the delay-import library of ${stem}.dll")
  add_custom_target(${stem}_delay_import DEPENDS ${delay_lib})
  add_dependencies(${target} ${stem}_delay_import)
  target_link_libraries(${target} PUBLIC ${delay_lib} delayimp)
endfunction()
