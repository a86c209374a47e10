# The toolchain of the browser build: clang for wasm32-wasip1 (wasi-libc, libc++) from the npm
# package @yowasp/clang, run under Node.js by web/toolchain/clang.mjs. Used by the `web` preset.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(PARTICLES_WEB ON)

find_program(PARTICLES_NODE node REQUIRED)
get_filename_component(particles_source_root "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
# The compiler: the wrapper under Node.js (clang++ here); CMake identifies it as it would clang.
set(CMAKE_CXX_COMPILER "${CMAKE_CURRENT_LIST_DIR}/clang++")
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasip1)
# Its identification runs; CMake's other probes include files beside theirs, which the wrapper
# does not mount: it is known to work.
set(CMAKE_CXX_COMPILER_WORKS ON)
set(CMAKE_CXX_ABI_COMPILED ON)
set(CMAKE_CXX_SIZEOF_DATA_PTR 4)  # bytes: what the skipped probe would have found
set(CMAKE_SIZEOF_VOID_P 4)
