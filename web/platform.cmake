# The browser platform for the programs, read by the top-level CMakeLists.txt under Emscripten:
# what `real_gl` means there (the GL layer over WebGL 1 and Emscripten's GLUT) and the link flags.

# GL/gl.h, GL/glu.h and GL/glut.h come from Emscripten's system headers; these names exist so the
# frame's include rules read the same on every platform.
# Debian's Emscripten runs its JavaScript tools with Node.js, which finds their `acorn` module
# only where Debian installs it.
set(node_path env NODE_PATH=/usr/share/nodejs)
set(CMAKE_CXX_COMPILER_LAUNCHER ${node_path})
set(CMAKE_CXX_LINKER_LAUNCHER ${node_path})

foreach(name OpenGL::GL OpenGL::GLU GLUT::GLUT)
  add_library(${name} INTERFACE IMPORTED)
endforeach()

# Without a build type the web build is optimised and carries no debug information: its pages
# download the .wasm and .js as they are.
if(CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
  set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()

# The page glue, linked as objects: its context watch registers itself from a constructor.
add_library(web_platform OBJECT ${CMAKE_CURRENT_LIST_DIR}/glue/page_glue.cpp)
target_include_directories(web_platform PRIVATE ${PROJECT_SOURCE_DIR})

# Everything a web program links but the layer itself (so a test can link a layer with a fault):
# the page glue and the layer's WebGL piece (portable-gl/), which defines glutSwapBuffers (the
# batch is drawn there) in place of Emscripten's.
add_library(web_glut INTERFACE)
target_link_libraries(web_glut INTERFACE $<TARGET_OBJECTS:web_platform> $<TARGET_OBJECTS:portable_gl_web>)
target_link_options(web_glut INTERFACE
  -lglut                          # Emscripten's GLUT: window, main loop, elapsed time
  -sMIN_WEBGL_VERSION=1           # WebGL 1 only: what every browser offers
  -sMAX_WEBGL_VERSION=1
  -sENVIRONMENT=web               # no Node.js or worker start-up code
  -sFILESYSTEM=0                  # no program reads a file at run time
  -sDISABLE_EXCEPTION_CATCHING=1  # no exceptions runtime
  -sEXPORTED_FUNCTIONS=_main
  -sEXPORTED_RUNTIME_METHODS=[]
  -sINCOMING_MODULE_JS_API=[canvas,arguments,print,printErr,preRun,onAbort,instantiateWasm]
  --js-library=${CMAKE_CURRENT_LIST_DIR}/study/study_glut.js)  # a study page runs the frames and the clock

add_library(real_gl INTERFACE)
target_link_libraries(real_gl INTERFACE web_glut $<TARGET_OBJECTS:portable_gl>)
