# The layers of the code, lowest first, and the one list of their sources: the native build
# (CMakeLists.txt), the web build (platform/backends/web/CMakeLists.txt) and the include and link
# check (scripts/check_layers.py, which reads the zv_layer lines below) all take them from here.
#
#   zv_layer(NAME DIRS folder... [USES layer...])
#
# A layer may use (include, call) its own folders and the layers it USES, and through them the
# layers those use, nothing else. Layers that use neither one another nor a common user are
# siblings: board/ and analysis/ both draw on screens/, but neither knows the other. The mains
# (app/ tools/ tests/ fuzz/) may use every layer, and they alone choose a backend. Each line
# stays on one line: the check reads them with a pattern.
#
# Before including this file, set ZV_ROOT to the source tree's root.

set(ZV_LAYERS)

macro(zv_layer name)
  cmake_parse_arguments(_zv_layer "" "" "DIRS;USES" ${ARGN})
  list(APPEND ZV_LAYERS ${name})
  set(ZV_LAYER_${name}_DIRS ${_zv_layer_DIRS})
  set(ZV_LAYER_${name}_USES ${_zv_layer_USES})
  set(ZV_LAYER_${name}_SOURCES)
  foreach(_zv_dir ${_zv_layer_DIRS})
    # Globbed per folder, so a new file in a folder that has a layer needs no edit here.
    file(GLOB _zv_found CONFIGURE_DEPENDS "${ZV_ROOT}/${_zv_dir}/*.cpp")
    list(APPEND ZV_LAYER_${name}_SOURCES ${_zv_found})
  endforeach()
endmacro()

zv_layer(host DIRS platform/host)
zv_layer(pc DIRS platform/pc USES host)
zv_layer(headless DIRS platform/backends/headless USES pc)
zv_layer(sdl DIRS platform/backends/sdl USES pc)
zv_layer(web DIRS platform/backends/web USES pc)
zv_layer(state DIRS state USES pc)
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
