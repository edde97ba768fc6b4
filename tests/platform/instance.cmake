velumo_test(tst_instance_lock
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_instance_lock.cpp
    LIBS velumo_platform
    TIMEOUT 60)
velumo_test(tst_instance_channel
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_instance_channel.cpp
    LIBS velumo_platform Qt6::Network
    TIMEOUT 60)
velumo_test(tst_pathbytes
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_pathbytes.cpp
    LIBS velumo_platform)
velumo_test(tst_mpriscontrols
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_mpriscontrols.cpp
    LIBS velumo_platform Qt6::DBus
    TIMEOUT 60)
target_compile_definitions(tst_mpriscontrols PRIVATE
    VELUMO_DESKTOP_ENTRY="${PROJECT_SOURCE_DIR}/data/velumo.desktop")
# IDesktopControls: one table against the fake and MPRIS on a private bus.
velumo_test(tst_desktopcontract
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_desktopcontract.cpp
    LIBS velumo_platform Qt6::DBus
    TIMEOUT 60)
# IInstanceLock and IInstanceClient: one table against the fakes and the
# lock and channel in a private folder.
velumo_test(tst_instancecontract
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_instancecontract.cpp
    LIBS velumo_platform Qt6::Network
    TIMEOUT 60)
