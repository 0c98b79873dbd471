# The layers of the code, lowest first, and the one list of their sources: the native build
# (CMakeLists.txt), the web build (platform/backends/web/CMakeLists.txt) and the include and link
# check (scripts/check_layers.py, which reads the zv_layer lines below) all take them from here.
#
#   zv_layer(NAME DIRS folder... [VARIANTS variant...] [USES layer...])
#
# VARIANTS name the subfolders of each of the layer's folders that hold what differs between the
# window's build and the page's (posix/, web/): a build takes its own one (ZV_VARIANT, posix
# unless the includer sets it) and no other, so the shared files hold no #ifdef of either.
# A layer may use (include, call) its own folders and the layers it USES, and through them the
# layers those use, nothing else. Layers that use neither one another nor a common user are
# siblings: board/ and analysis/ both draw on screens/, but neither knows the other. The mains
# (app/ tools/ tests/ fuzz/) may use every layer, and they alone choose a backend. Each line
# stays on one line: the check reads them with a pattern.
#
# Before including this file, set ZV_ROOT to the source tree's root, and ZV_VARIANT to the build's
# variant when it is not posix.

set(ZV_LAYERS)
if(NOT ZV_VARIANT)
  set(ZV_VARIANT posix)
endif()

macro(zv_layer name)
  cmake_parse_arguments(_zv_layer "" "" "DIRS;VARIANTS;USES" ${ARGN})
  list(APPEND ZV_LAYERS ${name})
  set(ZV_LAYER_${name}_DIRS ${_zv_layer_DIRS})
  set(ZV_LAYER_${name}_USES ${_zv_layer_USES})
  set(ZV_LAYER_${name}_SOURCES)
  set(_zv_globs)
  foreach(_zv_dir ${_zv_layer_DIRS})
    list(APPEND _zv_globs "${ZV_ROOT}/${_zv_dir}/*.cpp")
    if(_zv_layer_VARIANTS)
      if(NOT ZV_VARIANT IN_LIST _zv_layer_VARIANTS)
        message(FATAL_ERROR "layer ${name} has no variant ${ZV_VARIANT} (it has ${_zv_layer_VARIANTS})")
      endif()
      list(APPEND _zv_globs "${ZV_ROOT}/${_zv_dir}/${ZV_VARIANT}/*.cpp")
    endif()
  endforeach()
  # Globbed per folder, so a new file in a folder that has a layer needs no edit here.
  file(GLOB ZV_LAYER_${name}_SOURCES CONFIGURE_DEPENDS ${_zv_globs})
endmacro()

zv_layer(host DIRS platform/host VARIANTS posix web)
zv_layer(pc DIRS platform/pc USES host)
zv_layer(headless DIRS platform/backends/headless USES pc)
zv_layer(sdl DIRS platform/backends/sdl USES pc)
zv_layer(web DIRS platform/backends/web USES pc)
zv_layer(lang DIRS lang USES host)
zv_layer(state DIRS state USES pc lang)
zv_layer(pictures DIRS pictures USES state)
zv_layer(input DIRS input USES pictures)
zv_layer(screens DIRS screens USES input)
zv_layer(board DIRS board USES screens)
zv_layer(analysis DIRS analysis USES screens)
zv_layer(menus DIRS menus USES board)
zv_layer(results DIRS results USES analysis)
zv_layer(study DIRS study USES screens)
zv_layer(session DIRS session USES menus results study)

# Above every layer: the programs, the build tools, the tests, the link checks' main.
set(ZV_MAIN_DIRS app tools tests fuzz cmake)
# The backends are chosen by the mains alone; what the game is made of is everything else.
set(ZV_BACKEND_LAYERS headless sdl web)
set(ZV_GAME_LAYERS ${ZV_LAYERS})
list(REMOVE_ITEM ZV_GAME_LAYERS ${ZV_BACKEND_LAYERS})

# A static library per layer (zv_<layer>, from ZV_LAYER_<layer>_SOURCES as the includer left
# them), each linked with the layers it uses and nothing above it: the window's build and the
# page's alike.
function(zv_layer_libraries)
  foreach(layer ${ARGN})
    add_library(zv_${layer} STATIC ${ZV_LAYER_${layer}_SOURCES})
    target_include_directories(zv_${layer} PUBLIC "${ZV_ROOT}")
    foreach(used ${ZV_LAYER_${layer}_USES})
      target_link_libraries(zv_${layer} PUBLIC zv_${used})
    endforeach()
  endforeach()
endfunction()

# A call from one layer up to a layer above it fails to link: each layer's archive is linked
# whole into a program of its own (cmake/link_check_main.cpp) with only the layers it uses (GNU
# ld, lld and wasm-ld alike). Extra arguments after LINK_OPTIONS go to each link.
function(zv_layer_link_checks)
  cmake_parse_arguments(_zv "" "" "LAYERS;LINK_OPTIONS" ${ARGN})
  foreach(layer ${_zv_LAYERS})
    add_executable(zv_link_check_${layer} "${ZV_ROOT}/cmake/link_check_main.cpp")
    target_link_libraries(zv_link_check_${layer} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,zv_${layer}>")
    if(_zv_LINK_OPTIONS)
      target_link_options(zv_link_check_${layer} PRIVATE ${_zv_LINK_OPTIONS})
    endif()
  endforeach()
endfunction()
