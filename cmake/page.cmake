# Builds the page with Vite into <build>/dist and turns that folder into a
# generated C++ source holding every file as a brotli stream. Each build
# directory has its own page folder, so builds with different settings (the
# demo, the sanitizer build) never overwrite the page another one embedded,
# and two of them can build at once. Both steps rerun whenever a page source
# changes, so <build>/tallyra always carries the current page.

find_program(NPM npm REQUIRED)
find_program(NODE node REQUIRED)

file(GLOB_RECURSE TALLYRA_PAGE_SOURCES CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/interface/*)
list(FILTER TALLYRA_PAGE_SOURCES EXCLUDE REGEX "\\.test\\.ts$")
list(APPEND TALLYRA_PAGE_SOURCES
     ${CMAKE_SOURCE_DIR}/package.json
     ${CMAKE_SOURCE_DIR}/vite.config.ts
     ${CMAKE_SOURCE_DIR}/tools/precompile-messages.ts
     ${CMAKE_SOURCE_DIR}/service.json)

set(TALLYRA_DIST_DIR ${CMAKE_BINARY_DIR}/dist)
set(TALLYRA_PAGE_STAMP ${CMAKE_BINARY_DIR}/generated/page.stamp)
set(TALLYRA_EMBEDDED_ASSETS_CPP ${CMAKE_BINARY_DIR}/generated/embedded_assets_data.cpp)

add_custom_command(
  OUTPUT ${TALLYRA_PAGE_STAMP}
  COMMAND ${CMAKE_COMMAND} -E env
          TALLYRA_SERVICE_DOMAIN=${TALLYRA_SERVICE_DOMAIN}
          TALLYRA_DEV_DOMAIN=${TALLYRA_DEV_DOMAIN}
          TALLYRA_API_BASE_URL=${TALLYRA_API_BASE_URL}
          TALLYRA_PAGE_OUT_DIR=${TALLYRA_DIST_DIR}
          TALLYRA_PAGE_CACHE_DIR=${CMAKE_BINARY_DIR}/vite-cache
          ${NPM} run --silent build
  COMMAND ${CMAKE_COMMAND} -E touch ${TALLYRA_PAGE_STAMP}
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  DEPENDS ${TALLYRA_PAGE_SOURCES}
  COMMENT "Building the page with Vite"
  VERBATIM)

add_custom_command(
  OUTPUT ${TALLYRA_EMBEDDED_ASSETS_CPP}
  COMMAND ${NODE} ${CMAKE_SOURCE_DIR}/tools/embed-assets.mjs ${TALLYRA_DIST_DIR}
          ${TALLYRA_EMBEDDED_ASSETS_CPP}
  DEPENDS ${TALLYRA_PAGE_STAMP} ${CMAKE_SOURCE_DIR}/tools/embed-assets.mjs
  COMMENT "Embedding the page"
  VERBATIM)
