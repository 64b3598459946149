# The web edition: Debian's emscripten (its own toolchain file), with C++ exceptions caught, since
# the core reports every refusal by one. SHELLFORGE_WEB_EXCEPTIONS picks how: "wasm" for
# WebAssembly's own exception handling (-fwasm-exceptions), "js" for emscripten's JavaScript-based
# one (-fexceptions).
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

set(SHELLFORGE_WEB_EXCEPTIONS wasm CACHE STRING "How C++ exceptions are caught: wasm or js")
if(SHELLFORGE_WEB_EXCEPTIONS STREQUAL "wasm")
    set(exceptions -fwasm-exceptions)
elseif(SHELLFORGE_WEB_EXCEPTIONS STREQUAL "js")
    set(exceptions -fexceptions)
else()
    message(FATAL_ERROR "SHELLFORGE_WEB_EXCEPTIONS is ${SHELLFORGE_WEB_EXCEPTIONS}, not wasm or js")
endif()
# The source tree's place stays out of the page, so that any checkout builds the same bytes.
# Link-time optimisation takes 6 % off the page: the core is one program, whole.
get_filename_component(source_dir "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(CMAKE_C_FLAGS_INIT "${exceptions} -flto -ffile-prefix-map=${source_dir}/=")
set(CMAKE_CXX_FLAGS_INIT "${exceptions} -flto -ffile-prefix-map=${source_dir}/=")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${exceptions} -flto")
