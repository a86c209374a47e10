# The browser platform for the programs, read by the top-level CMakeLists.txt under the web
# toolchain (web/toolchain/): what `real_gl` means there (the GL layer over WebGL 1, our GLUT and
# C library additions) and how a program is linked.

# The GL, GLU and GLUT headers the programs include are the system's own (Mesa's and freeglut's),
# copied into the build tree, where the compiler sees them at /build/sysroot/include.
set(web_sysroot ${PROJECT_BINARY_DIR}/sysroot/include)
foreach(header GL/gl.h GL/glext.h GL/glu.h GL/glut.h GL/freeglut_std.h KHR/khrplatform.h)
  get_filename_component(folder ${header} DIRECTORY)
  file(COPY /usr/include/${header} DESTINATION ${web_sysroot}/${folder})
endforeach()
foreach(name OpenGL::GL OpenGL::GLU GLUT::GLUT)
  add_library(${name} INTERFACE IMPORTED)
  set_target_properties(${name} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${web_sysroot})
endforeach()

set(CMAKE_EXECUTABLE_SUFFIX .wasm)  # a program is its module

# Without a build type the web build is optimised and carries no debug information.
if(CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
  set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()
# Optimised for speed, at a few kB a module over -Oz (docs/web.md). No -DNDEBUG: the same flags for
# every unit, asserts kept.
set(CMAKE_CXX_FLAGS_RELEASE "-O2")
add_compile_options(-fno-exceptions)  # no program throws; no exception tables in the modules
# clock() and times() as wasi-libc emulates them, on the program's clock (web/runtime/program_time.mjs):
# declared by the headers with this, defined in -lwasi-emulated-process-clocks (web_glut's link).
add_compile_options(-D_WASI_EMULATED_PROCESS_CLOCKS)
# A null pointer used or an index past a fixed-size array stops the program where it happens, as
# natively a segmentation fault would (the memory of a module starts at address 0, so a null
# write would otherwise go on unnoticed): the check's handler (runtime/checks.cpp) says which.
add_compile_options(-fsanitize=null,array-bounds -fno-sanitize-recover=null,array-bounds)

# A static library is the list of its objects (web/toolchain/clang.mjs): linked as a group that
# wasm-ld draws on as it would on an archive.
set(web_clang ${PARTICLES_NODE} ${CMAKE_CURRENT_LIST_DIR}/toolchain/clang.mjs ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
list(JOIN web_clang " " web_clang)
set(CMAKE_CXX_ARCHIVE_CREATE "${web_clang} archive <TARGET> <OBJECTS>")
set(CMAKE_CXX_ARCHIVE_APPEND "${web_clang} archive <TARGET> <OBJECTS>")
set(CMAKE_CXX_ARCHIVE_FINISH "")

# The page runtime's C side: GLUT over the canvas, the GNU C library's rand, where the pool is
# for the page's inspector and what a failed check says, as objects (what they define must win
# over wasi-libc's).
add_library(web_platform OBJECT ${CMAKE_CURRENT_LIST_DIR}/runtime/glut.cpp ${CMAKE_CURRENT_LIST_DIR}/runtime/glibc_rand.cpp
  ${CMAKE_CURRENT_LIST_DIR}/runtime/inspect.cpp ${CMAKE_CURRENT_LIST_DIR}/runtime/checks.cpp)
target_include_directories(web_platform PRIVATE ${PROJECT_SOURCE_DIR})
target_include_directories(web_platform SYSTEM PRIVATE ${web_sysroot})

# The memory every web program is linked to at most, from the web part's facts (web/facts.json).
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/facts.json)
file(READ ${CMAKE_CURRENT_LIST_DIR}/facts.json web_facts)
string(JSON web_memory_mib GET "${web_facts}" memory_mib)
math(EXPR web_memory_bytes "${web_memory_mib} * 1024 * 1024")

# Everything a web program links but the layer itself (so a test can link a layer with a fault):
# the runtime's C side (its glutSwapBuffers draws the frame's batch) and the layer's WebGL piece.
add_library(web_glut INTERFACE)
target_link_libraries(web_glut INTERFACE $<TARGET_OBJECTS:web_platform> $<TARGET_OBJECTS:portable_gl_web>)
target_link_options(web_glut INTERFACE
  -Wl,--gc-sections          # only what main reaches
  -Wl,--strip-all            # no names: a page has no use for them
  -Wl,--max-memory=${web_memory_bytes}  # at most: one that allocates without end fails soon
  -Wl,--export=__stack_pointer # the one mutable global: the runtime's snapshots keep it with the memory
  -lwasi-emulated-process-clocks) # clock() and times(), linked only into a program that calls them

# The page's draw list records and replays what the layer is given: it links with the layer.
add_library(web_draw_list OBJECT ${CMAKE_CURRENT_LIST_DIR}/runtime/draw_list.cpp)
target_include_directories(web_draw_list PRIVATE ${PROJECT_SOURCE_DIR})
target_include_directories(web_draw_list SYSTEM PRIVATE ${web_sysroot})

add_library(real_gl INTERFACE)
target_link_libraries(real_gl INTERFACE web_glut $<TARGET_OBJECTS:portable_gl> $<TARGET_OBJECTS:web_draw_list>)
