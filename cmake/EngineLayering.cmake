# Fails the configure step when an engine target reaches Qt Widgets (or, for the
# lowest layers, any Qt at all) through what it links, directly or transitively.
# The engine must build and run without the window; this catches the first
# target_link_libraries line that would tie them together.

# Every target `target` links, followed through linked targets, into `out`.
function(_plindar_collect_links target out)
    set(seen "")
    set(queue ${target})
    while(queue)
        list(POP_FRONT queue current)
        if(current IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${current})
        if(NOT TARGET ${current})
            continue()
        endif()
        get_target_property(aliased ${current} ALIASED_TARGET)
        if(aliased)
            list(APPEND queue ${aliased})
        endif()
        foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
            get_target_property(links ${current} ${property})
            if(links)
                foreach(link IN LISTS links)
                    # Generator expressions such as $<LINK_ONLY:x> wrap plain names.
                    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
                    if(NOT link MATCHES "^\\$<")
                        list(APPEND queue ${link})
                    endif()
                endforeach()
            endif()
        endforeach()
    endwhile()
    set(${out} ${seen} PARENT_SCOPE)
endfunction()

# plindar_check_engine_layering(NO_QT t... NO_WIDGETS t...)
function(plindar_check_engine_layering)
    cmake_parse_arguments(L "" "" "NO_QT;NO_WIDGETS" ${ARGN})
    foreach(target IN LISTS L_NO_QT L_NO_WIDGETS)
        if(NOT TARGET ${target})
            message(FATAL_ERROR "layering check: no target ${target}")
        endif()
        _plindar_collect_links(${target} links)
        foreach(link IN LISTS links)
            if(link MATCHES "^Qt6?::Widgets$" OR link MATCHES "Qt6?Widgets")
                message(FATAL_ERROR "${target} links ${link}: the engine and the command line "
                                    "must build without Qt Widgets")
            endif()
            if(target IN_LIST L_NO_QT AND link MATCHES "^Qt6?::")
                message(FATAL_ERROR "${target} links ${link}: this layer must not use Qt at all")
            endif()
        endforeach()
    endforeach()
endfunction()

# plindar_layer_headers(target folder): `target` publishes the headers of
# src/<folder> and nothing else. Its include root is a folder of the build tree
# whose one entry links to src/<folder>, so "records/x.h" resolves there while
# "protocol/y.h" does not. Roots are PUBLIC, so a library sees exactly the headers
# of itself and of what it links: a lower layer that includes a higher layer's
# header fails to compile instead of building by luck.
function(plindar_layer_headers target folder)
    string(REPLACE "/" "_" root_name "${folder}")
    set(root ${CMAKE_BINARY_DIR}/layer_include/${root_name})
    set(link ${root}/${folder})
    set(original ${PROJECT_SOURCE_DIR}/src/${folder})
    if(IS_SYMLINK ${link})
        file(READ_SYMLINK ${link} current)
        if(NOT current STREQUAL original)
            file(REMOVE ${link})
        endif()
    endif()
    if(NOT IS_SYMLINK ${link})
        get_filename_component(parent ${link} DIRECTORY)
        file(MAKE_DIRECTORY ${parent})
        file(CREATE_LINK ${original} ${link} SYMBOLIC)
    endif()
    target_include_directories(${target} PUBLIC ${root})
endfunction()

# plindar_check_layers(lowest ... highest): fails the configure step when a
# library links one of ours that is not listed before it, or puts the whole src/
# folder on an include path (which would open every layer's headers to it and
# to everything that links it).
function(plindar_check_layers)
    set(below "")
    foreach(target IN LISTS ARGN)
        if(NOT TARGET ${target})
            message(FATAL_ERROR "layer check: no target ${target}")
        endif()
        foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
            get_target_property(links ${target} ${property})
            foreach(link IN LISTS links)
                string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
                if(link MATCHES "^plindar_" AND NOT link IN_LIST below)
                    message(FATAL_ERROR "${target} links ${link}, which is not a layer below it")
                endif()
            endforeach()
        endforeach()
        foreach(property INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES)
            get_target_property(dirs ${target} ${property})
            if("${PROJECT_SOURCE_DIR}/src" IN_LIST dirs)
                message(FATAL_ERROR "${target} puts all of src/ on its include path; "
                                    "publish its own folder with plindar_layer_headers")
            endif()
        endforeach()
        list(APPEND below ${target})
    endforeach()
endfunction()
