# The linker launcher of every program linked with the layer: runs the link, then fails it, and
# removes the program, if the program takes any GL or GLU call from a library instead of the layer
# (a -lGL linked in as well), naming the calls.
# usage: cmake -DNM=<nm> -P check_link.cmake -- <link command...>
set(command "")
set(program "")
math(EXPR last "${CMAKE_ARGC} - 1")
set(after_script FALSE)
set(output_follows FALSE)
foreach(i RANGE 1 ${last})
  set(argument "${CMAKE_ARGV${i}}")
  if(after_script)
    list(APPEND command "${argument}")
    if(output_follows)
      set(program "${argument}")
    endif()
    set(output_follows FALSE)
    if(argument STREQUAL "-o")
      set(output_follows TRUE)
    endif()
  elseif(argument STREQUAL "--")
    set(after_script TRUE)
  endif()
endforeach()

execute_process(COMMAND ${command} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "")  # the linker has said why
endif()
execute_process(COMMAND ${NM} --undefined-only ${program} OUTPUT_VARIABLE undefined RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "portable-gl: cannot read the symbols of ${program}")
endif()
# gl* and glu* names (not glut*, glX* and the like): GL's and GLU's calls
string(REGEX MATCHALL "U[ \t]+glu?[A-Z][A-Za-z0-9_]*" calls "${undefined}")
if(calls)
  list(TRANSFORM calls REPLACE "^U[ \t]+" "")
  list(REMOVE_DUPLICATES calls)
  list(JOIN calls ", " names)
  file(REMOVE ${program})
  get_filename_component(name ${program} NAME)
  message(FATAL_ERROR "portable-gl: ${name} calls ${names}, which the layer does not take; linked from "
                      "the system's GL they would draw behind the layer's back. Remove the calls, or build "
                      "without the layer.")
endif()
