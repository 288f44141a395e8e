# qv_windows_program(<target>): makes <target> the Windows program: GUI subsystem (no console window of its own), the
# manifest, version and icons as resources (the icons rendered from the drawings of packaging/linux/icons), and the
# WebView2 loader DLL copied beside it.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(ICOTOOL icotool REQUIRED)

function(qv_windows_program target)
    set(drawings ${PROJECT_SOURCE_DIR}/packaging/linux/icons)
    set(icons ${CMAKE_CURRENT_BINARY_DIR}/icons)
    set(ico_files)
    foreach(name qv-desktop qv-desktop-idle qv-desktop-monitoring qv-desktop-failed)
        set(pngs)
        set(renders)
        foreach(size 16 20 24 32 40 48 64 256)
            set(png ${icons}/${name}-${size}.png)
            list(APPEND pngs ${png})
            list(APPEND renders COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --output ${png}
                 ${drawings}/${name}.svg)
        endforeach()
        add_custom_command(
            OUTPUT ${icons}/${name}.ico
            COMMAND ${CMAKE_COMMAND} -E make_directory ${icons} ${renders}
            COMMAND ${ICOTOOL} --create --output ${icons}/${name}.ico ${pngs}
            DEPENDS ${drawings}/${name}.svg
            VERBATIM)
        list(APPEND ico_files ${icons}/${name}.ico)
    endforeach()

    set(QV_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
    string(REPLACE "." "," QV_VERSION_COMMAS "${QV_VERSION_QUAD}")
    set(QV_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/qv-desktop.manifest)
    set(QV_ICONS ${icons})
    configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/qv-desktop.manifest ${QV_MANIFEST} @ONLY)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/qv-desktop.rc.in ${CMAKE_CURRENT_BINARY_DIR}/qv-desktop.rc
                   @ONLY)
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/qv-desktop.rc PROPERTIES
                                OBJECT_DEPENDS "${ico_files};${QV_MANIFEST}")
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/qv-desktop.rc ${ico_files})
    set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
    add_custom_command(TARGET ${target} POST_BUILD
                       COMMAND ${CMAKE_COMMAND} -E copy_if_different ${QV_WEBVIEW2_LOADER} $<TARGET_FILE_DIR:${target}>
                       VERBATIM)
endfunction()
