# `cmake --install`: the program, the control process's module, the resource folder, and the menu
# entry and icon for the desktop.
# The program finds its resources as <its folder>/../share/lumo, so the folders are bin and share
# under the prefix whatever GNUInstallDirs would say.

# The demo set, assembled in build/demo: the beatmap and the music make-demo synthesises. It is
# not put in the resource folder beside build/bin, since the tests that start build/bin/lumo on a
# fresh home would play it there; `make run` links it in. The old recording is removed first:
# make-demo keeps one that is there, and a changed script must make it anew.
set(lumo_demo_dir ${CMAKE_BINARY_DIR}/demo)
set(lumo_demo_map "Lumo - Demo (Lumo) [Normal].osu")
set(lumo_demo_files "${lumo_demo_dir}/${lumo_demo_map}" ${lumo_demo_dir}/audio.mp3)
# make-demo runs ffmpeg from PATH; finding it here fails at configure time rather than mid-build.
find_program(LUMO_FFMPEG ffmpeg REQUIRED)
add_custom_command(OUTPUT ${lumo_demo_files}
                   COMMAND ${CMAKE_COMMAND} -E rm -f ${lumo_demo_dir}/audio.mp3
                   COMMAND bash ${CMAKE_SOURCE_DIR}/tools/demo/make-demo ${lumo_demo_dir}
                   DEPENDS ${CMAKE_SOURCE_DIR}/tools/demo/make-demo "${CMAKE_SOURCE_DIR}/tools/demo/${lumo_demo_map}"
                   COMMENT "Assembling the demo beatmap set"
                   VERBATIM)
add_custom_target(lumo_demo ALL DEPENDS ${lumo_demo_files})

install(TARGETS lumo RUNTIME DESTINATION bin)
install(TARGETS lumo_control LIBRARY DESTINATION lib/lumo)
install(FILES ${lumo_demo_files} DESTINATION share/lumo/demo)
install(FILES ${CMAKE_SOURCE_DIR}/cmake/lumo.desktop DESTINATION share/applications)
# frontend/icon.png is 128 × 128 pixels.
install(FILES ${CMAKE_SOURCE_DIR}/frontend/icon.png DESTINATION share/icons/hicolor/128x128/apps RENAME lumo.png)

# The install test runs `cmake --install` of this tree, so the demo must be built with it.
if(TARGET lumo_app_tests)
  add_dependencies(lumo_app_tests lumo_demo)
endif()
