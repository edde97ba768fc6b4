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
