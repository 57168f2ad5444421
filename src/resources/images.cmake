# Pictures of the shell windows, compiled into orv_resources: the splash picture
# (":/SPLASH_PNG"), the information window's picture (":/PUB_PNG") and the
# runtime's icon (":/RUNTIME_PNG", the icon of a desktop entry whose application
# has none).
set(ORV_SPLASH_PNG ${CMAKE_CURRENT_LIST_DIR}/images/splash.png)
set(ORV_PUB_PNG ${CMAKE_CURRENT_LIST_DIR}/images/pub.png)
set(ORV_RUNTIME_PNG ${CMAKE_CURRENT_LIST_DIR}/images/runtime.png)
set_source_files_properties(${ORV_SPLASH_PNG} PROPERTIES QT_RESOURCE_ALIAS SPLASH_PNG)
set_source_files_properties(${ORV_PUB_PNG} PROPERTIES QT_RESOURCE_ALIAS PUB_PNG)
set_source_files_properties(${ORV_RUNTIME_PNG} PROPERTIES QT_RESOURCE_ALIAS RUNTIME_PNG)
qt_add_resources(orv_resources orv_images
  PREFIX /
  FILES ${ORV_SPLASH_PNG} ${ORV_PUB_PNG} ${ORV_RUNTIME_PNG})
