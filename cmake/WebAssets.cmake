# Builds the page with Vite and links it into the binary as a GResource blob.
# The blob goes in through the assembler's .incbin, so tens of megabytes of
# Monaco never pass through the C compiler.

find_program(NPM_EXECUTABLE npm REQUIRED)
find_program(GLIB_COMPILE_RESOURCES glib-compile-resources REQUIRED)

set(WEB_ROOT ${CMAKE_SOURCE_DIR})
set(WEB_DIST ${CMAKE_BINARY_DIR}/web-dist)
set(WEB_NODE_STAMP ${CMAKE_BINARY_DIR}/web-node-modules.stamp)
set(WEB_BUILD_STAMP ${CMAKE_BINARY_DIR}/web-build.stamp)
set(PAGE_GRESOURCE ${CMAKE_BINARY_DIR}/page.gresource)

file(GLOB_RECURSE WEB_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/web/src/*.ts
  ${CMAKE_SOURCE_DIR}/web/src/*.css
  ${CMAKE_SOURCE_DIR}/web/public/*
)
list(FILTER WEB_SOURCES EXCLUDE REGEX "\\.test\\.ts$")

add_custom_command(
  OUTPUT ${WEB_NODE_STAMP}
  COMMAND ${NPM_EXECUTABLE} ci --no-audit --no-fund --loglevel=error
  COMMAND ${CMAKE_COMMAND} -E touch ${WEB_NODE_STAMP}
  DEPENDS ${CMAKE_SOURCE_DIR}/package.json ${CMAKE_SOURCE_DIR}/package-lock.json
  WORKING_DIRECTORY ${WEB_ROOT}
  COMMENT "Installing the page's npm packages"
  VERBATIM)

add_custom_command(
  OUTPUT ${WEB_BUILD_STAMP}
  COMMAND ${NPM_EXECUTABLE} run --silent build -- --outDir ${WEB_DIST} --emptyOutDir
  COMMAND ${CMAKE_COMMAND} -E touch ${WEB_BUILD_STAMP}
  DEPENDS ${WEB_NODE_STAMP} ${WEB_SOURCES} ${CMAKE_SOURCE_DIR}/web/index.html
          ${CMAKE_SOURCE_DIR}/vite.config.ts
  WORKING_DIRECTORY ${WEB_ROOT}
  COMMENT "Building the page"
  VERBATIM)

add_custom_command(
  OUTPUT ${PAGE_GRESOURCE}
  COMMAND ${CMAKE_COMMAND} -DDIST=${WEB_DIST} -DXML=${CMAKE_BINARY_DIR}/page.gresource.xml
          -P ${CMAKE_SOURCE_DIR}/cmake/write-gresource-xml.cmake
  COMMAND ${GLIB_COMPILE_RESOURCES} --sourcedir=${WEB_DIST} --target=${PAGE_GRESOURCE}
          ${CMAKE_BINARY_DIR}/page.gresource.xml
  DEPENDS ${WEB_BUILD_STAMP} ${CMAKE_SOURCE_DIR}/cmake/write-gresource-xml.cmake
  COMMENT "Packing the page into a GResource"
  VERBATIM)

set(PAGE_ASM ${CMAKE_BINARY_DIR}/page_resource.S)
file(WRITE ${PAGE_ASM}.in
"    .section .rodata\n\
    .global quillary_page_resource\n\
    .global quillary_page_resource_end\n\
    .balign 16\n\
quillary_page_resource:\n\
    .incbin \"${PAGE_GRESOURCE}\"\n\
quillary_page_resource_end:\n\
    .section .note.GNU-stack,\"\",%progbits\n")
configure_file(${PAGE_ASM}.in ${PAGE_ASM} COPYONLY)
set_source_files_properties(${PAGE_ASM} PROPERTIES OBJECT_DEPENDS ${PAGE_GRESOURCE})

add_library(quillary_web_assets OBJECT ${PAGE_ASM})
add_custom_target(web ALL DEPENDS ${PAGE_GRESOURCE})
add_dependencies(quillary_web_assets web)
