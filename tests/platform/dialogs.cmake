velumo_test(tst_qtdialogs
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_qtdialogs.cpp
    LIBS velumo_platform)
